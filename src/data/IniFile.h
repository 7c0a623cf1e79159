// An ini file read and written the way the Windows private-profile functions do it:
// sections and keys match without regard to case, the file keeps its order, its comments
// and any line it does not understand, a key present with an empty value reads as empty,
// and every write goes to disk at once.
//
// Text is UTF-8 (a new file, or one that is valid UTF-8, with or without its byte-order
// mark), UTF-16 after its byte-order mark, or else Windows-1254, the Turkish code page that
// Windows programs sharing the file write; a file is written back in the encoding it was read
// in. A file that is none of these (a byte Windows-1254 does not define, a NUL byte, a broken
// UTF-8 file after its mark) cannot be read: every call then throws Unreadable, naming the
// file and the line, and the file is never written.
//
// QSettings is not a substitute: it escapes keys and reorders the file.
//
// Thread affinity: none; each call reads or writes the file as it is on disk.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class IniFile {
public:
    //! The file is not text in an encoding read here; what() names the file and the line.
    class Unreadable : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    //! Why the file cannot be read, naming it and the first line that is not text; nothing
    //! when it can (a missing file reads as empty).
    std::optional<QString> readError() const;

    //! The value of `key` in `section`, or `defaultValue` when the file, the section or the
    //! key is missing. Surrounding blanks are dropped, and one pair of matching quotes
    //! around the whole value is removed.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    //! Whether `section` holds `key` (whatever its value).
    bool keyExists(const QString& section, const QString& key) const;
    //! The keys of `section`, in file order.
    QStringList readSectionKeys(const QString& section) const;
    //! The sections of the file, in file order.
    QStringList readSections() const;
    //! The first of `candidate(0)`, `candidate(1)`, ... that `section` does not hold yet
    //! (keys compared without regard to case), so that an entry written under it replaces no
    //! earlier one. `candidate` must give a new key for each step.
    QString firstFreeKey(const QString& section,
                         const std::function<QString(int step)>& candidate) const;

    //! Sets `key` in `section`: replaces the value in place when the key exists, else adds
    //! the key at the end of the section, else adds the section at the end of the file.
    //! Creates the file (not its folder) when missing. Throws std::runtime_error when the
    //! file cannot be written (also when `value` has a character its encoding lacks).
    void writeString(const QString& section, const QString& key, const QString& value);
    //! Removes `key` from `section` when present.
    void deleteKey(const QString& section, const QString& key);

    //! How the file's text is stored.
    enum class Encoding { Utf8, Utf8WithMark, Utf16LittleEndian, Utf16BigEndian, Windows1254 };

private:
    struct Text {
        QStringList lines;
        Encoding encoding = Encoding::Utf8;
    };
    Text readText() const;
    void writeText(const Text& text) const;

    QString path_;
};

//! An ini file kept open to add entries at its end without reading it, for a writer that adds
//! many: the caller knows the file's last section is the one the entries belong to and that
//! each key is new there. Every entry reaches the file before append() returns (nothing waits
//! in a buffer of the process). The writer keeps the file's identity and the size its own
//! writes left, so it can tell when anybody else changed, replaced or removed the file.
class IniAppender {
public:
    //! Opens `path` (which must exist) for appending; false when it cannot.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }
    //! Whether the file at the path is still the one open here, with the size our last write
    //! left: nobody appended to it, replaced it or removed it meanwhile.
    bool isUnchangedOnDisk() const;
    //! Adds `key`=`value` as the file's last line. Throws std::runtime_error when the file
    //! cannot be written, and closes it then.
    void append(const QString& key, const QString& value);

private:
    QFile file_;
    QByteArray nativePath_;
    quint64 device_ = 0;
    quint64 inode_ = 0;
    qint64 size_ = -1;
};
