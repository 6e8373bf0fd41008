// The settings file of every program, and the reader of language and downloaded version
// files: a sectioned key=value text held wholly in memory and written back whole.
#pragma once

#include "ColorNames.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Section and key names are compared without regard to case. Lines the class does not
// touch (comments, blank lines, keys and sections no routine reads) are written back as
// they were read, so one routine's save keeps what another routine stored.
//
// A value is the text after the first "=" of its line, with surrounding spaces, tabs and
// other control characters removed (as is the key). When a key appears twice in a section,
// the first one is read and changed. Lines before the first section header are kept but
// cannot be read.
class IniFile {
public:
    // Empty and without a file; loadFromData() fills it.
    IniFile();
    // Loads the file when it exists; a missing file is an empty settings file that
    // UpdateFile() creates.
    explicit IniFile(const QString& fileName);

    QString fileName() const { return m_fileName; }
    // Replaces the contents with the given bytes (a downloaded file, for instance).
    void loadFromData(const QByteArray& bytes);
    // What went wrong in the last load or UpdateFile(); empty when nothing did.
    QString errorString() const { return m_error; }

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Any whole number other than 0 reads true; text that is not a number gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;
    TColor ReadColor(const QString& section, const QString& key, TColor defaultValue) const;

    bool ValueExists(const QString& section, const QString& key) const;
    // True when the file has a header for the section, even one without keys.
    bool SectionExists(const QString& section) const;
    // Key names of the section in file order, spelled as in the file.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // "key=value" for every key of the section, in file order.
    QStringList ReadSectionValues(const QString& section) const;

    // A write changes the key in place, keeping the name as spelled in the file, or adds it
    // at the end of its section (a new section goes at the end of the file). Line breaks in
    // a value become spaces. A name that could not be read back as the same key or section
    // (empty, or holding "=", "]" or a line break, or starting with ";" or "[") is refused:
    // the write returns false and changes nothing.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool WriteFloat(const QString& section, const QString& key, double value);
    bool WriteColor(const QString& section, const QString& key, TColor value);
    // Removes every line of the key in the section.
    void DeleteKey(const QString& section, const QString& key);
    // Removes the section with all its lines.
    void EraseSection(const QString& section);

    // The whole file as UpdateFile() writes it: UTF-8 without byte-order mark, with CRLF line
    // ends when the file was read with them and LF otherwise.
    QByteArray toData() const;
    // Writes the file through a temporary file that replaces it only when complete. Returns
    // false and sets errorString() when it cannot; the file on disk is then unchanged. A file
    // that exists but could not be read is not replaced (its settings would be lost), unless
    // loadFromData() has since given the contents.
    bool UpdateFile();

private:
    struct Line {
        QString text;  // the line as it will be written
        QString key;   // trimmed name of an entry; empty for any other line
        QString value; // trimmed value of an entry
    };
    struct Block {
        QString name;       // section name as spelled in the header
        QString headerText; // empty for the lines before the first header
        std::vector<Line> lines;
        QHash<QString, qsizetype> firstKey; // folded key -> first line of that key
    };
    struct Position {
        qsizetype block = -1;
        qsizetype line = -1;
        explicit operator bool() const { return block >= 0; }
    };

    void parse(const QString& text);
    void indexBlock(Block& block);
    void indexSections();
    Position find(const QString& section, const QString& key) const;
    const Line* entry(const QString& section, const QString& key) const;

    QString m_fileName;
    QString m_error;
    bool m_unreadable = false; // the file exists but its bytes could not be read
    bool m_crlf = false;
    std::vector<Block> m_blocks;                  // [0] = lines before the first header
    QHash<QString, QList<qsizetype>> m_sectionOf; // folded name -> its blocks in file order
};
