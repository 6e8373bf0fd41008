// The texts of the first start and of the version check, in English and Dutch.
#pragma once

#include <QString>

QString LanguageQuestionText(); // "Language / Taal"
QString DarkColorsQuestion(bool english);
QString AllFunctionsQuestion(bool english);
QString CueEditorQuestion(bool english);
QString YesCaption(bool english); // empty in English: the dialogs' own "Yes"
QString NoCaption(bool english);
QString WelcomeText(bool english);
QString ReleaseNotesText(bool english, const QString& version);
// The new-version message, with an invitation to the web site (named when one is set).
QString NewVersionText(bool english, const QString& newVersion, const QString& webSite);
QString ExitQuestionText(); // STR_EXIT_PROGRAM
