// The main program's settings: every key of its settings file with its type and default,
// the values in force while the program runs, and how they are read from and written to the
// file. The settings dialog edits this model; the main window applies it.
#pragma once

#include "ColorNames.h"

#include <QRect>
#include <QString>
#include <QVariant>
#include <vector>

class IniFile;

enum class TSettingType { Bool, Int, Str, Color };

// Which routine reads a key from the file.
enum class TSettingLoad {
    Full,     // the full LoadSettings (first activation, Cancel of the settings dialog)
    Partial,  // both loads: the keys the decks are built with at window creation
    Creation, // window creation reads it once (UseSetPos, the database folder, POWERGOLD)
    External  // the code that owns it reads and writes it itself (schema level, jingle matrix,
              // last seen version)
};

struct TSettingDef {
    QString Section; // OutputDeviceSection for the per-sound-card output section
    QString Key;
    TSettingType Type;
    QVariant Default;
    TSettingLoad Load;
    bool Saved; // written by SaveSettings
};

// The ten colours of one colour set, in the order the settings dialog shows them.
struct TColorSet {
    TColor Background = 0;
    TColor Edits = 0;
    TColor Text = 0;
    TColor ButGradStart = 0;
    TColor ButGradEnd = 0;
    TColor WaveColor = 0;
    TColor WaveCursorColor = 0;
    TColor WaveCueColor = 0;
    TColor WaveFadeColor = 0;
    TColor WaveBackgroundColor = 0;
    bool operator==(const TColorSet&) const = default;
};

class TMixoraSettings {
public:
    // Stands for the section "Output" followed by the sound card's name in the key table.
    static const QString OutputDeviceSection;

    // Every key with its default value; the window keys take the design geometry.
    explicit TMixoraSettings(const QRect& designGeometry = QRect(0, 0, 1024, 720));

    static const std::vector<TSettingDef>& Definitions();
    // The definition of a key (case-insensitive), or null for a key the file does not have.
    static const TSettingDef* Find(const QString& key);

    // Values by key name. A name that is not in the table is a programming error: it is
    // logged and reads as an empty value.
    QVariant Value(const QString& key) const;
    bool Bool(const QString& key) const { return Value(key).toBool(); }
    int Int(const QString& key) const { return Value(key).toInt(); }
    QString Str(const QString& key) const { return Value(key).toString(); }
    TColor Color(const QString& key) const { return Value(key).toUInt(); }
    // Stores the value converted to the key's type; false for an unknown key.
    bool SetValue(const QString& key, const QVariant& value);

    QRect DesignGeometry() const { return FDesign; }
    // The window position and size held in WinLeft, WinTop, WinWidth and WinHeight.
    QRect WindowGeometry() const;
    void SetWindowGeometry(const QRect& geometry);

    TColorSet LightColors() const;
    TColorSet DarkColors() const;
    // The set DarkColors chooses.
    TColorSet ActiveColors() const;

    // Reads the keys of a load (partial: only those the decks are built with) from the
    // file. The full load also drops the fade curve keys when they were written in an older
    // layout. Both write UseMutipleSoundCardConfigs when the file lacks it.
    void Load(IniFile& ini, bool partial, const QString& outputDevice);
    // Writes every key the settings dialog holds, the column sets and the window position.
    // AdminMode and DestructiveMode are left as they are in the file.
    void Save(IniFile& ini, const QString& outputDevice) const;
    void SaveWindowPosition(IniFile& ini) const;

    // The keys read once at window creation.
    void LoadCreation(const IniFile& ini);
    // Writes the defaults of the external-scheduler link when the file has no such section.
    static void WritePowerGoldDefaults(IniFile& ini);
    void LoadPowerGold(const IniFile& ini);

    // "Output", followed by the sound card's name when one configuration is kept per card.
    static QString OutputSectionName(const IniFile& ini, const QString& outputDevice);

    bool operator==(const TMixoraSettings& other) const;

private:
    int IndexOf(const QString& key) const;
    void ReadKey(const IniFile& ini, int index, const QString& section);
    void WriteKey(IniFile& ini, int index, const QString& section) const;
    QString SectionOf(int index, const QString& outputSection) const;

    QRect FDesign;
    std::vector<QVariant> FValues; // parallel to Definitions()
};
