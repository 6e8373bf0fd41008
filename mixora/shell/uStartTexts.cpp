/*
 * Returns the user-facing texts for the first start, the release notes and the version check. Most
 * functions take a flag and choose between an English and a Dutch text, and they hold no state, so
 * they can be called in any order. Texts with several lines are joined with '\n'. Where a version
 * number or a web site name goes into a text, it is put in through QString::arg. The exit question
 * is the one text that comes from Msg by its key, not from the English and Dutch pairs.
 */
#include "uStartTexts.h"

#include "uMessages.h"

#include <QStringList>

// Takes no language flag, because the single text names both choices. It is the question that
// decides which flag the later texts get.
QString LanguageQuestionText() {
    return QStringLiteral("Language / Taal");
}

QString DarkColorsQuestion(bool english) {
    return english ? QStringLiteral("Use dark interface colors?")
                   : QStringLiteral("Donkere interface kleuren gebruiken?");
}

QString AllFunctionsQuestion(bool english) {
    return english ? QStringLiteral("Enable all functions?")
                   : QStringLiteral("Alle functies activeren?");
}

QString CueEditorQuestion(bool english) {
    return english ? QStringLiteral("Show Cue-Editor?") : QStringLiteral("Toon Cue-Editor?");
}

// In English the caption is left empty, while Dutch gets its own word. NoCaption follows the same
// rule.
QString YesCaption(bool english) {
    return english ? QString() : QStringLiteral("Ja");
}

QString NoCaption(bool english) {
    return english ? QString() : QStringLiteral("Nee");
}

// The lines are joined with '\n'. The empty QString in each list becomes a blank line between the
// instructions and the closing greeting.
QString WelcomeText(bool english) {
    const QStringList lines =
        english ? QStringList{QStringLiteral("To start using Mixora:"),
                              QStringLiteral("drag 'n' drop a number of MP3 files/directories "
                                             "over Mixora."),
                              QStringLiteral("After the files are added to the database"),
                              QStringLiteral("doubleclick on a song, and press F8"),
                              QString(),
                              QStringLiteral("Enjoy Mixora!")}
                : QStringList{QStringLiteral("Om met Mixora van start te gaan:"),
                              QStringLiteral("Sleep een aantal MP3 bestanden/directories over "
                                             "Mixora."),
                              QStringLiteral("Nadat de bestanden aan de database zijn toegevoegd"),
                              QStringLiteral("dubbelklik je op een nummer en druk op F8"),
                              QString(),
                              QStringLiteral("Veel plezier met Mixora!")};
    return lines.join(QLatin1Char('\n'));
}

// The version is put into the heading through %1. Both languages list the same two points, each as
// a line starting with a dash.
QString ReleaseNotesText(bool english, const QString& version) {
    if (english) {
        return QStringLiteral("What is new in Mixora %1:\n\n"
                              "- Mixora now runs on Linux.\n"
                              "- Settings, logs and the database live in the program folder, "
                              "or in ~/.local/share/mixora when that folder is read-only.")
            .arg(version);
    }
    return QStringLiteral("Nieuw in Mixora %1:\n\n"
                          "- Mixora werkt nu onder Linux.\n"
                          "- Instellingen, logboeken en de database staan in de programmamap, "
                          "of in ~/.local/share/mixora als die map alleen-lezen is.")
        .arg(version);
}

// There are two lines: the message naming newVersion, then the invitation. With an empty webSite,
// the invitation names no address and refers to the Mixora web site in general words. Otherwise
// the webSite text itself is put into the invitation.
QString NewVersionText(bool english, const QString& newVersion, const QString& webSite) {
    if (english) {
        const QString invite = webSite.isEmpty()
                                   ? QStringLiteral("Visit the Mixora web site to download it.")
                                   : QStringLiteral("Visit %1 to download it.").arg(webSite);
        return QStringLiteral("A new version [%1] is available on the Internet.").arg(newVersion) +
               QLatin1Char('\n') + invite;
    }
    const QString invite = webSite.isEmpty()
                               ? QStringLiteral("Bezoek de Mixora website om hem te downloaden.")
                               : QStringLiteral("Bezoek %1 om hem te downloaden.").arg(webSite);
    return QStringLiteral("Op het internet is een nieuwe versie [%1] beschikbaar.")
               .arg(newVersion) +
           QLatin1Char('\n') + invite;
}

// Unlike the other texts, this one takes no english flag. Msg supplies it by its key.
QString ExitQuestionText() {
    return Msg(u"STR_EXIT_PROGRAM");
}
