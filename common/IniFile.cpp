/*
 * Keeps a settings file as blocks of raw lines, so reading and writing keys changes only the lines
 * touched; comments and spacing elsewhere are written back as they were read. Block 0 holds the
 * lines before the first header. Each later block is one section header with its lines, so a
 * section named twice has two blocks. m_sectionOf maps each case-folded section name to its blocks
 * in file order, and each block's firstKey maps a folded key to its first line. Every edit that
 * moves lines or blocks rebuilds the index it affects, and UpdateFile writes all blocks back
 * through QSaveFile.
 */
#include "IniFile.h"

#include "IntegerText.h"
#include "TextCodec.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <charconv>
#include <cmath>

namespace {

// Spaces, tabs and other control characters around names and values carry no meaning
// (a stray CR from a hand-edited file, "Key = value" spacing).
QStringView trimmed(QStringView s) {
    // Everything at or below U+0020 counts as space, so "\tKey \r" trims to "Key".
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.sliced(begin, end - begin);
}

// Section and key names match after trimming and case folding, so " Color" and "COLOR" name the
// same key.
QString fold(QStringView name) {
    return trimmed(name).toString().toCaseFolded();
}

bool hasLineBreak(QStringView s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

// True for a line that is neither blank nor a ';' comment. WriteString places new entries after
// the last such line.
bool isContentLine(QStringView text) {
    const QStringView t = trimmed(text);
    return !t.isEmpty() && !t.startsWith(u';');
}

} // namespace

IniFile::IniFile() {
    parse({});
}

// parse({}) runs first, so block 0 exists even when the file is missing or unreadable.
IniFile::IniFile(const QString& fileName) : m_fileName(fileName) {
    parse({});
    QFile file(fileName);
    // A missing file is not an error: the settings start empty, and UpdateFile creates the file.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Marked so that UpdateFile will not replace a file whose contents were never seen.
        m_unreadable = true;
        m_error = QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_unreadable = true;
        m_error = QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString());
        return;
    }
    loadFromData(bytes);
}

void IniFile::loadFromData(const QByteArray& bytes) {
    m_unreadable = false;
    m_error.clear();
    parse(decodeUtf8OrWindows1252(bytes));
}

void IniFile::parse(const QString& text) {
    m_blocks.clear();
    m_blocks.emplace_back();
    m_crlf = false;
    bool sawBreak = false;

    // Each line either starts a new block (a section header) or becomes a Line in the last block.
    // The raw text is kept so the line can be written back unchanged.
    const auto addLine = [this](QStringView raw) {
        const QStringView t = trimmed(raw);
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            // A header needs a ']' after the '['; any text after the ']' is ignored. "[]" makes a
            // section with an empty name. "[Open" with no ']' stays a plain line with no entry.
            if (close > 0) {
                Block block;
                block.name = trimmed(t.sliced(1, close - 1)).toString();
                block.headerText = raw.toString();
                m_blocks.push_back(std::move(block));
                return;
            }
        }
        Line line{raw.toString(), {}, {}};
        if (!t.isEmpty() && !t.startsWith(u';') && !t.startsWith(u'[')) {
            const qsizetype eq = t.indexOf(u'=');
            // The '=' must not be first and the trimmed key must not be empty, so "=5" holds no
            // entry. Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
            if (eq > 0) {
                const QStringView key = trimmed(t.first(eq));
                if (!key.isEmpty()) {
                    line.key = key.toString();
                    line.value = trimmed(t.sliced(eq + 1)).toString();
                }
            }
        }
        m_blocks.back().lines.push_back(std::move(line));
    };

    // LF, CRLF and a lone CR all end a line; the first line end found decides how the
    // file is written back.
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c != u'\r' && c != u'\n')
            continue;
        const QStringView raw = all.sliced(start, i - start);
        // CRLF counts as one break because the LF is skipped. For "a=1\r\nb=2\n", m_crlf is set,
        // since only the first break decides.
        if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') {
            if (!sawBreak)
                m_crlf = true;
            ++i;
        }
        sawBreak = true;
        addLine(raw);
        start = i + 1;
    }
    // A last line without a break is still added. A break at the very end adds no empty line, so a
    // file ending in a newline gains no blank line when written back.
    if (start < all.size())
        addLine(all.sliced(start));

    for (Block& block : m_blocks)
        indexBlock(block);
    indexSections();
}

// Stores line indices into block.lines. Any insertion or removal in the block makes them stale, so
// every such edit calls this again.
void IniFile::indexBlock(Block& block) {
    block.firstKey.clear();
    for (qsizetype i = 0; i < qsizetype(block.lines.size()); ++i) {
        const Line& line = block.lines[i];
        if (line.key.isEmpty())
            continue;
        const QString k = fold(line.key);
        if (!block.firstKey.contains(k)) // a later duplicate does not hide the first
            block.firstKey.insert(k, i);
    }
}

// Block 0 is skipped: keys before any header belong to no section and cannot be found by name.
void IniFile::indexSections() {
    m_sectionOf.clear();
    for (qsizetype b = 1; b < qsizetype(m_blocks.size()); ++b)
        m_sectionOf[fold(m_blocks[b].name)].append(b);
}

// Searches the section's blocks in file order and returns the first that has the key. With "[A]
// x=1" followed later by "[A] x=2", reads give 1. An empty Position tests false.
IniFile::Position IniFile::find(const QString& section, const QString& key) const {
    const QString k = fold(key);
    for (const qsizetype b : m_sectionOf.value(fold(section))) {
        const auto it = m_blocks[b].firstKey.constFind(k);
        if (it != m_blocks[b].firstKey.cend())
            return {b, it.value()};
    }
    return {};
}

const IniFile::Line* IniFile::entry(const QString& section, const QString& key) const {
    const Position pos = find(section, key);
    return pos ? &m_blocks[pos.block].lines[pos.line] : nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const Line* line = entry(section, key);
    return line ? line->value : defaultValue;
}

// Text that parseIntegerText rejects gives defaultValue, the same as a missing key.
int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const Line* line = entry(section, key);
    if (!line)
        return defaultValue;
    return parseIntegerText(line->value).value_or(defaultValue);
}

// Any non-zero integer is true. Text such as "true" is not a number, so it gives the default.
bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const {
    const Line* line = entry(section, key);
    if (!line)
        return defaultValue;
    // from_chars does the parsing, so the decimal point is always '.' whatever the locale. A
    // leading '+' is dropped once, and "+-1" is refused rather than read as -1.
    QStringView text = line->value;
    if (text.startsWith(u'+')) {
        text = text.sliced(1); // from_chars takes a minus sign only
        if (text.startsWith(u'-'))
            return defaultValue;
    }
    QByteArray ascii;
    ascii.reserve(text.size());
    // A non-ASCII character makes the value invalid instead of being narrowed to another byte.
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return defaultValue;
        ascii.append(char(c.unicode()));
    }
    double value = 0;
    const char* end = ascii.constData() + ascii.size();
    const auto [ptr, ec] = std::from_chars(ascii.constData(), end, value);
    // The whole text must be a number: "1.5x" and an empty value give the default. "inf" and
    // "nan", which from_chars accepts, are refused by isfinite.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return defaultValue;
    return value;
}

// Bad colour text gives defaultValue, not the clBlack that stringToColor returns.
TColor IniFile::ReadColor(const QString& section, const QString& key, TColor defaultValue) const {
    const Line* line = entry(section, key);
    if (!line)
        return defaultValue;
    bool ok = false;
    const TColor color = stringToColor(line->value, &ok);
    return ok ? color : defaultValue;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return bool(find(section, key));
}

bool IniFile::SectionExists(const QString& section) const {
    return m_sectionOf.contains(fold(section));
}

// Parsing splits at the first '=' and WriteString refuses keys containing one, so the first '=' in
// each pair ends the key.
QStringList IniFile::ReadSection(const QString& section) const {
    QStringList keys;
    for (const QString& line : ReadSectionValues(section))
        keys.append(line.first(line.indexOf(u'=')));
    return keys;
}

// Lists each section name once, in file order and spelled as in its first header: a block is kept
// only when it heads its m_sectionOf list.
QStringList IniFile::ReadSections() const {
    QStringList names;
    for (qsizetype b = 1; b < qsizetype(m_blocks.size()); ++b)
        if (m_sectionOf.value(fold(m_blocks[b].name)).first() == b)
            names.append(m_blocks[b].name);
    return names;
}

// Collects pairs from every block of the section in file order, comparing keys folded. The pair
// kept for each key is therefore the one that find and ReadString use.
QStringList IniFile::ReadSectionValues(const QString& section) const {
    QStringList values;
    QSet<QString> seen; // a later duplicate is hidden behind the first
    for (const qsizetype b : m_sectionOf.value(fold(section))) {
        for (const Line& line : m_blocks[b].lines) {
            if (!line.key.isEmpty() && !seen.contains(fold(line.key))) {
                seen.insert(fold(line.key));
                values.append(line.key + u'=' + line.value);
            }
        }
    }
    return values;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString name = trimmed(section).toString();
    const QString k = trimmed(key).toString();
    // Names that could not be read back as written are refused, with nothing changed. A ']' would
    // end the header early, and a key with '=' would split elsewhere. A key starting with ';' or
    // '[' would read as a comment or a header.
    if (name.contains(u']') || hasLineBreak(name))
        return false;
    if (k.isEmpty() || k.contains(u'=') || hasLineBreak(k) || k.startsWith(u';') ||
        k.startsWith(u'['))
        return false;

    // A line break would end the entry and start a line of its own, possibly a key or a
    // section header that was never written; the value is stored as one line instead.
    QString flat = value;
    // CRLF is replaced first so it becomes one space, not two: "a\r\nb" is stored as "a b".
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');
    const QString v = trimmed(flat).toString(); // what a later load would read

    // An existing entry is rewritten as key=value, keeping the key's spelling from the file but
    // not the spacing around '='. Later duplicates stay as they are.
    if (const Position pos = find(name, k)) {
        Line& line = m_blocks[pos.block].lines[pos.line];
        line.value = v;
        line.text = line.key + u'=' + v;
        return true;
    }

    const QList<qsizetype> blocks = m_sectionOf.value(fold(name));
    qsizetype target;
    // A new section goes at the end with its own header. Its block is added to m_sectionOf
    // directly, since no other block's index moves.
    if (blocks.isEmpty()) {
        Block block;
        block.name = name;
        block.headerText = u'[' + name + u']';
        m_blocks.push_back(std::move(block));
        target = qsizetype(m_blocks.size()) - 1;
        m_sectionOf[fold(name)].append(target);
    } else {
        // In a section with several blocks, new keys go into the last block.
        target = blocks.last();
    }

    // After the section's last entry, so blank lines and comments that lead into the next
    // section stay in front of it.
    Block& block = m_blocks[target];
    // Example: for the lines "a=1", "", "; next", at becomes 1, so the entry lands before the
    // blank line and the comment. A block with no content lines gets the entry at the top.
    qsizetype at = 0;
    for (qsizetype i = 0; i < qsizetype(block.lines.size()); ++i)
        if (isContentLine(block.lines[i].text))
            at = i + 1;
    block.lines.insert(block.lines.begin() + at, Line{k + u'=' + v, k, v});
    indexBlock(block);
    return true;
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Writes the shortest text that reads back to the same double, with '.' as the point, so ReadFloat
// returns exactly this value.
bool IniFile::WriteFloat(const QString& section, const QString& key, double value) {
    return WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

bool IniFile::WriteColor(const QString& section, const QString& key, TColor value) {
    return WriteString(section, key, colorToString(value));
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
    const QString k = fold(key);
    for (const qsizetype b : m_sectionOf.value(fold(section))) {
        Block& block = m_blocks[b];
        // Removes every line with the key, duplicates included, in every block of the section. The
        // header stays even if the section is left empty.
        const auto removed = std::erase_if(block.lines, [&](const Line& line) {
            return !line.key.isEmpty() && fold(line.key) == k;
        });
        if (removed)
            indexBlock(block);
    }
}

void IniFile::EraseSection(const QString& section) {
    const QList<qsizetype> blocks = m_sectionOf.value(fold(section));
    // Blocks are erased from the back so the indices still to erase do not shift. All later blocks
    // move, so the whole section index is rebuilt. Block 0 is never in m_sectionOf, so it stays.
    for (auto it = blocks.crbegin(); it != blocks.crend(); ++it)
        m_blocks.erase(m_blocks.begin() + *it);
    if (!blocks.isEmpty())
        indexSections();
}

// Block 0 has no header. Every line, the last included, ends with the break chosen at load (LF
// when the file had none), and the text is always written as UTF-8.
QByteArray IniFile::toData() const {
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (qsizetype b = 0; b < qsizetype(m_blocks.size()); ++b) {
        const Block& block = m_blocks[b];
        if (b > 0)
            text += block.headerText + eol;
        for (const Line& line : block.lines)
            text += line.text + eol;
    }
    return text.toUtf8();
}

bool IniFile::UpdateFile() {
    if (m_fileName.isEmpty()) {
        m_error = QStringLiteral("The settings have no file name");
        return false;
    }
    // Writing now would replace a file whose contents were never read, losing them.
    if (m_unreadable) {
        m_error =
            QStringLiteral("Not replacing %1: it exists but could not be read").arg(m_fileName);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile file(m_fileName);
    // Unbuffered, so that a short write (disk full, file size limit) shows in write()'s
    // count: through the write buffer, Qt 6.4 commits a file cut off at the point where the
    // disk refused the rest and reports success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_fileName, file.errorString());
        return false;
    }
    const QByteArray data = toData();
    if (file.write(data) != data.size()) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_fileName, file.errorString());
        // Discards the temporary file, so the target is not replaced.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_fileName, file.errorString());
        return false;
    }
    // Cleared only on success, so an earlier failure's message does not outlive a good write.
    m_error.clear();
    return true;
}
