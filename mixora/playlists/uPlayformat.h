// Play formats: rule sets that say what kind of song the automatic selection plays at a given
// moment (a time window, weekdays or a date range, a rotation of items and a genre weaver), their
// storage in the settings file and the rotation. No widgets: the play format editor shows a
// TPlayformats, and the next-song selection asks it for the next value.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <vector>

class IniFile;
class QRandomGenerator;

class TPlayformat {
public:
    virtual ~TPlayformat() = default;
    // The text the editor's lists show.
    virtual QString DisplayText() const = 0;
};

// One rotation item. Value is "All", a genre, "Playlist <id> // <name>" or a query condition.
class TPlayformatItem : public TPlayformat {
public:
    QString Description;
    QString Value;
    QString DisplayText() const override { return Description; }
};

// One play format.
class TPlayformatList : public TPlayformat {
public:
    int Position = 0; // index of the item used last; not stored
    QDate BeginDate;  // null: no date range; year 1900: every year
    QDate EndDate;    // year 1900: every year
    std::vector<std::unique_ptr<TPlayformatItem>> Items;
    QTime EndTime{0, 0};
    QString Description; // a trailing "." hides the generated time and date text
    QTime StartTime{0, 0};
    bool WeaverEnabled = false;
    qint32 WeaverMax = 0;
    qint32 WeaverMin = 0;
    QString WeaverGenre;
    QString Days;       // weekday digits "1" (Monday) to "7" (Sunday); empty: every day
    QString PlaylistID; // empty: the current playlist

    QString DisplayText() const override;

    // The stored form: the fields joined by "|", then "^" + description + "|" + value per item.
    QString ToText() const;
    // Reads the stored form; fields that are missing or do not parse keep their empty or zero
    // values.
    static std::unique_ptr<TPlayformatList> FromText(const QString& text);
    std::unique_ptr<TPlayformatList> Clone() const { return FromText(ToText()); }

    // Time window tests. Start = end is the whole day. A window that crosses midnight belongs
    // to its day from its start to midnight, and to the day after from midnight to its end.
    bool InWindowToday(QTime t) const;
    bool InWindowFromDayBefore(QTime t) const;
    // The date range holds the day (needs a begin date; a yearly range may run over New Year).
    bool InDateRange(QDate day) const;
    bool HasDay(int isoWeekday) const;

    // Advances the rotation and returns the item now current; null without items.
    TPlayformatItem* NextItem();
};

// The texts of times and dates in the settings file: one fixed form written, the forms of
// regional settings read as well. A text that does not parse gives a null date or 0:00:00.
QString PlayformatTimeText(QTime time);
QString PlayformatDateText(QDate date);
QTime ParsePlayformatTime(const QString& text);
QDate ParsePlayformatDate(const QString& text);

// A value and description for the next song.
struct TPlayformatValue {
    QString Value;
    QString Description;
};

// The play formats of the program and the state the selection shares: the weaver countdown and
// whether the current playlist skips playlist items.
class TPlayformats {
public:
    // now gives the current moment (the clock of "now" questions); random the program's
    // generator.
    TPlayformats(std::function<QDateTime()> now, QRandomGenerator& random);

    std::vector<std::unique_ptr<TPlayformatList>> Formats;
    int WeaverCountdown = 0; // one counter shared by all formats
    bool SkipPlaylist = false;
    bool Modified = false;

    // The example format used when nothing is saved.
    static const char* const DefaultFormat;

    // Reads section "Playformat"; with no key there, the example format (and Modified set).
    void Load(const IniFile& settings);
    // Replaces the section with the formats, numbered from 0; Modified is cleared.
    void Save(IniFile& settings);

    // The format that applies at the moment (see the passes in the source); pass, when given,
    // receives the number (1 to 8) of the pass that found it.
    TPlayformatList* ActivePlayformat(const QDateTime& moment, int* pass = nullptr) const;
    TPlayformatValue NextPlayformatValue(const QDateTime& moment, const QString& description = {});
    bool WeaverEnabledNow() const;
    QString WeaverGenreNow() const;
    bool WeaverDue() const;
    // A new weaver maximum below the running countdown starts the countdown again.
    void SetWeaverMax(TPlayformatList& format, qint32 value);

    // Moves the format or item at index by delta places; false when it cannot move.
    bool MoveFormat(int index, int delta);
    static bool MoveItem(TPlayformatList& format, int index, int delta);

    QDateTime Now() const { return m_now(); }

private:
    std::function<QDateTime()> m_now;
    QRandomGenerator& m_random;
};

// The selection's question: "ALL" / "Alles" unless the setting "Use Playformat" is on and the
// current playlist uses play formats; then the formats' next value for now.
TPlayformatValue GetPlayformatValue(TPlayformats& formats, bool usePlayformat,
                                    bool playlistUsesPlayformat);

// Characters that would shift the stored fields: "|" and "^" in a description or weaver genre,
// "^" in an item value (whose "|" is kept, the value being the item's last field). Empty when
// the text is fine, else the character.
QString ForbiddenPlayformatChar(const QString& text, bool itemValue);
