#pragma once
#include "platform/vcl/Application.h"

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
    // Picks a drive as the user does (no change when it is already shown).
    void SetDrive(QChar drive);
    void SetDirList(TDirectoryListBox* list);
    TNotifyEvent OnChange;

private:
    friend class TDirectoryListBox;
    void showDrive(QChar drive);
    void fill();

    QChar drive_;
    TDirectoryListBox* dirList_ = nullptr;
};

// The directory list: the drive's root, one entry per level down to the list
// directory, then its subdirectories; the list directory is lower case.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent);
    // The list directory: full DOS path, lower case, trailing backslash only
    // at a root.
    QString Directory() const { return directory_; }
    // Sets the list directory as the user's navigation does; raises
    // EInOutError when the change fails and then changes nothing.
    void SetDirectory(const QString& path);
    void SetDriveCombo(TDriveComboBox* combo) { driveCombo_ = combo; }
    void SetColumns(int columns);
    void SetItemHeight(int height);
    // The path an entry stands for.
    QString EntryPath(int row) const;
    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TDriveComboBox;
    void readBack();
    void rebuild();
    void open(int row);

    QString directory_;
    int levels_ = 0;
    TDriveComboBox* driveCombo_ = nullptr;
};
