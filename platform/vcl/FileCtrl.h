// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/Application.h"
#include "platform/vcl/ItemHeight.h"

#include <QComboBox>
#include <QListWidget>

class TDirectoryListBox;

// The drive box: one entry per drive with a picture for its kind and the
// volume label or network name; bound to a directory list.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent);
    // The drive shown, lower case.
    QChar Drive() const { return drive_; }
    // Picks a drive as the user does: nothing when it is already shown;
    // otherwise the bound list moves to that drive's current directory.
    // Raises EInOutError when the drive cannot be made current, and then
    // changes nothing.
    void SetDrive(QChar drive);
    void SetDirList(TDirectoryListBox* list);
    TDirectoryListBox* DirList() const { return dirList_; }
    // The letter of an entry, lower case.
    QChar DriveAt(int index) const;
    // Raised after the shown drive has changed.
    TNotifyEvent OnChange;

private:
    friend class TDirectoryListBox;
    // Shows a drive without touching the list or the current drive.
    void showDrive(QChar drive);
    void fill();
    void picked(int index);

    QChar drive_;
    TDirectoryListBox* dirList_ = nullptr;
};

// The directory list: the drive's root, one entry per level down to the list
// directory, then its subdirectories; the list directory is lower case.
// Entries fill the columns from top to bottom and scroll sideways.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent);
    // The list directory: full DOS path, lower case, trailing backslash only
    // at a root.
    QString Directory() const { return directory_; }
    // The drive of the list directory, lower case.
    QChar Drive() const { return directory_.isEmpty() ? QChar() : directory_.at(0); }
    // Sets the list directory as the user's navigation does: nothing for an
    // empty text or one equal to the list directory ignoring case; otherwise
    // the current drive and directory change to it, the list reads it back,
    // rebuilds and raises OnChange once. Raises EInOutError when the change
    // fails and then changes nothing.
    void SetDirectory(const QString& path);
    void SetDriveCombo(TDriveComboBox* combo) { driveCombo_ = combo; }
    TDriveComboBox* DriveCombo() const { return driveCombo_; }

    void SetColumns(int columns);
    int Columns() const { return columns_; }
    // The entry height for the current font; it follows later fonts.
    void SetItemHeight(int height);
    int ItemHeight() const { return itemHeight_; }
    // The width of one column: the control's width shared by the columns.
    int ColumnWidth() const;

    // The path an entry stands for.
    QString EntryPath(int row) const;
    // The entries from the root down to the list directory; the list
    // directory's own entry is the last of them.
    int LevelCount() const { return levels_; }
    // Opens an entry as a double-click or the Enter key does.
    void OpenEntry(int row);

    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TDriveComboBox;
    // Makes a drive current at the directory last current on it.
    void changeDrive(QChar drive);
    void readBack();
    void rebuild();
    void changed();
    void updateGrid();

    QString directory_;
    int levels_ = 0;
    int columns_ = 0;
    ScaledItemHeight designedItemHeight_{16};
    int itemHeight_ = 16;
    TDriveComboBox* driveCombo_ = nullptr;
};
