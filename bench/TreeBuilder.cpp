// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/TreeBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace {
// Builds a repeatable benchmark tree on disk. The main tree is planned in memory first: planTree
// lays out directories, spreadFiles gives each a file count and kinds deals out the extensions,
// then BuildBenchData walks the plan and creates what it says. One generator with a fixed seed
// runs through these steps, so adding, dropping or reordering a draw changes whatever is planned
// after it. The plan lists parents ahead of their children, which the one-level mkdir calls rely
// on. Directories may exist beforehand, but a file name already taken ends the build with an
// exception.
constexpr int MaxDepth = 30;
// The DOS form of an entry is "c:\" + path below the drive + "\" + name;
// keep every one well inside 255 characters so that the program lists every
// file the other walkers count.
constexpr std::size_t MaxRelativeDirectory = 200;
// Room for the longest listed name, the 11 characters of .thumbnails, plus a seven-digit number. A
// longer name in the lists below needs a higher value here, as planTree reserves just this much
// for a child.
constexpr std::size_t MaxNameLength = 18;

const char* const DirectoryNames[] = {
    "Dokumente", "Bilder", "Musik", "Projekte", "Archiv", "Briefe", "Rechnungen", "Urlaub",
    "Entwürfe", "Steuer", "Backup", "src", "lib", "Fotos", "Privat", "Arbeit", "Kunden",
    "Vorlagen", "Berichte", "Übersicht", "alt", "Neu", "TEMP", "Sicherung", "Programme",
    "Texte", "Protokolle", "Scans", "include", "Daten"};
const char* const HiddenNames[] = {".cache", ".config", ".Trash", ".git", ".thumbnails", ".Vorschau"};
const char* const FileStems[] = {
    "Brief", "rechnung", "IMG_", "Notiz", "bericht", "Protokoll", "Foto", "Scan", "Vertrag",
    "angebot", "README", "daten", "Liste", "Kapitel", "Entwurf", "Übung", "main", "Tabelle"};
// ".tx" and ".txt.bak" come close to "*.txt" without matching it. No entry may end in .txt or
// .dat, as these files are added to neither txtFiles nor datFiles.
const char* const OtherExtensions[] = {
    ".doc", ".pdf", ".jpg", ".png", ".odt", ".c", ".h", ".mp3", ".zip", "", ".txt.bak", ".tx", ".html"};

// One planned directory. The parent is an index into the same vector rather than a pointer, so it
// stays valid while the vector grows; the root has -1.
struct Directory {
    int parent;
    int depth;
    std::string path; // below the drive, '/'-separated
    bool hidden;
    // Children planned so far; it also supplies the number in the next child's name.
    int children = 0;
    std::int64_t files = 0;
};

template <class T, std::size_t N>
const T& pick(const T (&list)[N], std::mt19937_64& rng)
{
    return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// Accepts a directory that is already there. It creates one level only, so callers go from the top
// down.
void makeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + path);
}

// The caller owns the descriptor and closes it. Files are created relative to it, which spares
// resolving a path of up to thirty levels again for each one.
int openDirectory(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    return fd;
}

// O_EXCL makes a repeated name fail instead of reusing the file, so the counts in TreeStats match
// what is on disk.
void makeFile(int dirFd, const std::string& name, off_t size)
{
    const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create file " + name);
    // Sparse: a size costs no disk blocks.
    if (size > 0 && ftruncate(fd, size) != 0)
        throw std::runtime_error("cannot size file " + name);
    close(fd);
}

// mknodat creates a regular file in a single call with no descriptor to close, which tells over a
// million files. Like makeFile, it fails on an existing name.
void makeEmptyFile(int dirFd, const std::string& name)
{
    if (mknodat(dirFd, name.c_str(), S_IFREG | 0644, 0) != 0)
        throw std::runtime_error("cannot create file " + name);
}

// Rounds to the nearest whole number, then applies the lower limit: 20000 directories at scale
// 0.001 give 20, raised to 40.
std::int64_t scaled(double count, double scale, std::int64_t least)
{
    return std::max<std::int64_t>(least, std::llround(count * scale));
}

// Returns the directories in creation order. The fixed chain alone takes 31 entries (the root,
// Tiefe and T02 to T30), so a smaller directoryCount still yields 31.
std::vector<Directory> planTree(std::int64_t directoryCount, std::mt19937_64& rng)
{
    std::vector<Directory> dirs;
    dirs.push_back({-1, 0, "Daten", false});
    std::vector<int> parents; // directories that may still get children
    auto add = [&](int parent, std::string name, bool hidden) {
        // Refers into dirs, so it must not be used after the push_back below, which may move the
        // elements.
        Directory& p = dirs[parent];
        Directory d{parent, p.depth + 1, p.path + "/" + name, hidden};
        ++p.children;
        dirs.push_back(d);
        const int id = int(dirs.size()) - 1;
        // A directory stays eligible as a parent only with room for one more level: its path may
        // have up to 181 bytes, as 181 + 1 + 18 = 200. Hidden directories are left out and so
        // remain leaves; a file is therefore below a hidden directory only if its own directory is
        // hidden.
        if (!hidden && d.depth < MaxDepth && d.path.size() + 1 + MaxNameLength <= MaxRelativeDirectory)
            parents.push_back(id);
        return id;
    };
    parents.push_back(0);
    // One chain to the full depth, with short names so that it fits.
    int chain = add(0, "Tiefe", false);
    for (int level = 2; level <= MaxDepth; ++level) {
        char name[8];
        std::snprintf(name, sizeof name, "T%02d", level);
        chain = add(chain, name, false);
    }
    std::bernoulli_distribution hidden(0.03), followLast(0.15);
    while (std::int64_t(dirs.size()) < directoryCount) {
        int parent;
        const int last = int(dirs.size()) - 1;
        // The newest directory may be hidden, too deep or too long to take children. It is then
        // not at the end of parents, and a random parent is drawn instead.
        if (followLast(rng) && parents.back() == last)
            parent = last; // grows chains, so that depth varies widely
        else
            parent = parents[std::uniform_int_distribution<std::size_t>(0, parents.size() - 1)(rng)];
        // A first child has no number, later ones carry their index: Bilder, src1, Bilder2. No
        // listed name ends in a digit, so siblings stay distinct even when case is ignored.
        const int index = dirs[parent].children;
        const bool isHidden = hidden(rng);
        std::string name = isHidden ? pick(HiddenNames, rng) : pick(DirectoryNames, rng);
        if (index > 0)
            name += std::to_string(index);
        add(parent, name, isHidden);
    }
    return dirs;
}

// Shares out the files in proportion to random weights. About one weight in fifty is multiplied by
// 15, which gives a few crowded directories among many small ones.
void spreadFiles(std::vector<Directory>& dirs, std::int64_t fileCount, std::mt19937_64& rng)
{
    std::exponential_distribution<double> weight(1.0);
    std::bernoulli_distribution big(0.02);
    std::vector<double> weights(dirs.size());
    double sum = 0;
    for (double& w : weights) {
        w = weight(rng) * (big(rng) ? 15.0 : 1.0);
        sum += w;
    }
    std::int64_t given = 0;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        // Rounding down leaves a remainder: 1000 files over weights 1 and 2 give 333 and 666. The
        // last loop deals the missing one to a random directory, so the sum comes to fileCount.
        dirs[i].files = std::int64_t(std::floor(double(fileCount) * weights[i] / sum));
        given += dirs[i].files;
    }
    std::uniform_int_distribution<std::size_t> any(0, dirs.size() - 1);
    for (; given < fileCount; ++given)
        ++dirs[any(rng)].files;
}

// 't' for "*.txt", 'd' for "*.dat", 'o' for anything else; shuffled.
std::vector<char> kinds(std::int64_t files, std::int64_t txt, std::int64_t dat, std::mt19937_64& rng)
{
    // dat is limited first and txt gets what remains, so the two fills stay inside the vector: 50
    // files with 5 txt and 100 dat wanted become 50 dat and no txt.
    dat = std::min(dat, files);
    txt = std::min(txt, files - dat);
    std::vector<char> k(std::size_t(files), 'o');
    std::fill_n(k.begin(), txt, 't');
    std::fill_n(k.begin() + txt, dat, 'd');
    std::shuffle(k.begin(), k.end(), rng);
    return k;
}
}

TreeStats BuildBenchData(const std::string& root, double scale)
{
    std::mt19937_64 rng(19961101);
    TreeStats stats;
    const std::string drive = root + "/drive";
    makeDirectory(drive);

    makeDirectory(drive + "/Start");
    {
        std::ofstream masks(drive + "/Start/Quendrix.txt", std::ios::binary);
        masks << "*.txt\r\n*.dat\r\n*.doc\r\n*.*\r\n";
    }
    makeDirectory(drive + "/Warten");

    std::vector<Directory> dirs = planTree(scaled(20000, scale, 40), rng);
    spreadFiles(dirs, scaled(500000, scale, 1000), rng);
    std::int64_t visibleFiles = 0, hiddenDirFiles = 0;
    for (const Directory& d : dirs)
        (d.hidden ? hiddenDirFiles : visibleFiles) += d.files;
    // Each vector is as long as the file total of its group of directories, so the loop below uses
    // both up exactly. The hidden group gets no .dat, which keeps dat-files.txt to files outside
    // hidden directories.
    std::vector<char> visibleKinds = kinds(visibleFiles, std::llround(visibleFiles * 0.1),
                                           scaled(100000, scale, 100), rng);
    std::vector<char> hiddenKinds = kinds(hiddenDirFiles, std::llround(hiddenDirFiles * 0.1), 0, rng);
    std::size_t nextVisible = 0, nextHidden = 0;

    std::ofstream datList(root + "/dat-files.txt", std::ios::binary);
    std::bernoulli_distribution hiddenFile(0.03);
    // A .dat file has at least one byte. Other files may have size 0, for which makeFile skips
    // ftruncate.
    std::uniform_int_distribution<off_t> datSize(1, 200000), otherSize(0, 65536);
    std::int64_t serial = 0;
    for (const Directory& d : dirs) {
        const std::string path = drive + "/" + d.path;
        makeDirectory(path);
        ++stats.directories;
        stats.hiddenDirectories += d.hidden;
        stats.maxDepth = std::max(stats.maxDepth, d.depth);
        const int fd = openDirectory(path);
        for (std::int64_t i = 0; i < d.files; ++i) {
            const char kind = d.hidden ? hiddenKinds[nextHidden++] : visibleKinds[nextVisible++];
            std::string name = hiddenFile(rng) ? "." : "";
            // Counts names with a leading dot only; an ordinary name inside a hidden directory
            // does not add to it.
            stats.hiddenFiles += !name.empty();
            name += pick(FileStems, rng);
            // The serial runs on across the whole tree, so names cannot collide whatever stem and
            // extension are drawn.
            name += std::to_string(++serial);
            if (kind == 't') {
                name += ".txt";
                ++stats.txtFiles;
            } else if (kind == 'd') {
                name += ".dat";
                ++stats.datFiles;
                datList << path << '/' << name << '\n';
            } else {
                name += pick(OtherExtensions, rng);
            }
            makeFile(fd, name, kind == 'd' ? datSize(rng) : otherSize(rng));
            ++stats.files;
        }
        close(fd);
    }

    const std::string flat = drive + "/Flach";
    makeDirectory(flat);
    {
        const int fd = openDirectory(flat);
        // Above full size the flat directory stays at a million files: the
        // large scales are for the tree.
        const std::int64_t count = scaled(1000000, std::min(scale, 1.0), 1000);
        // At scale 0.0005 the count would be 500 and is raised to 1000. A name takes 18 characters
        // plus its terminator.
        char name[32];
        for (std::int64_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "Eintrag%07lld.txt", static_cast<long long>(i));
            makeEmptyFile(fd, name);
        }
        // Kept apart from stats.files, which covers the tree only. The files made below Stop enter
        // neither count.
        stats.flatFiles = count;
        close(fd);
    }

    const std::string stop = drive + "/Stop";
    makeDirectory(stop);
    makeDirectory(stop + "/Weiter");
    makeDirectory(stop + "/Weiter/Tiefer");
    {
        const int fd = openDirectory(stop);
        char name[32];
        for (int i = 0; i < 10000; ++i) {
            std::snprintf(name, sizeof name, "Seite%05d.txt", i);
            makeEmptyFile(fd, name);
        }
        close(fd);
        const int more = openDirectory(stop + "/Weiter");
        for (int i = 0; i < 10; ++i) {
            std::snprintf(name, sizeof name, "Rest%02d.txt", i);
            makeEmptyFile(more, name);
        }
        close(more);
        // Listed only by a run that was not stopped.
        const int deeper = openDirectory(stop + "/Weiter/Tiefer");
        for (int i = 0; i < 10; ++i) {
            std::snprintf(name, sizeof name, "Ende%02d.txt", i);
            makeEmptyFile(deeper, name);
        }
        close(deeper);
    }
    return stats;
}
