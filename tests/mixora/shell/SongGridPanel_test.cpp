// The song grid panel on a real database file: typing a search, the sort buttons and menu
// sorts, type-ahead, the artist lookup beside a waiting search, the fallback statement and the
// column chooser.
#include "AdsQuery.h"
#include "IniFile.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "fmSelectDialog.h"
#include "uDataUnit.h"
#include "uSettings.h"
#include "uSongGridPanel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Googletest finds this overload for QString values, so a failed comparison of two strings prints
// each text in quotes instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Sends the press and then the release straight to the target with sendEvent, so the widget has
// handled both before Key returns. The text is the character that the receiving widget reads from
// the event.
void Key(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Each character goes out as a key with code 0, so only the event's text carries it. The search
// edit and the grid's type-ahead both see the typed characters this way.
void Type(QWidget* target, const QString& text) {
    for (const QChar c : text)
        Key(target, 0, QString(c));
}

// Each test gets a fresh folder, database and ini file. The panel is only built on the first call
// to Panel(), so a test can set filter, playListID or the settings before the panel reads them.
class SongGridPanelTest : public ::testing::Test {
protected:
    // The 303 inserts run between BEGIN and COMMIT as a single transaction. The zebra rule n % 90
    // == 5 picks n = 5, 95, 185 and 275. Counting the available songs gives 299 numbered artists
    // plus the three named ones, which is the "302 records" the tests wait for.
    void SetUp() override {
        dataSet = std::make_unique<TAdsPlayListDataSet>(folder.path());
        dataSet->OpenDatabase(ini);
        dataSet->AdsConnection.Execute("BEGIN");
        // 300 songs "Artist 000" .. "Artist 299"; four of them are zebras, one not available.
        for (int n = 0; n < 300; ++n)
            AddSong(n, QStringLiteral("Artist %1").arg(n, 3, 10, QChar('0')),
                    n % 90 == 5 ? QStringLiteral("Zebra %1").arg(n) : QStringLiteral("Song"),
                    n != 275, n * 1000);
        // Compared in lower case, "abba" < "abc" < "artist …" < "bananarama". So Abba is row 0
        // when sorted by artist, and Bananarama comes after all the numbered artists.
        AddSong(300, "Abba", "Waterloo", true, 205470);
        AddSong(301, "Abc", "Look", true, 1000);
        AddSong(302, "Bananarama", "Venus", true, 1000);
        dataSet->AdsConnection.Execute("COMMIT");
    }

    // Popularity is set to n and Deleted is always False. The parameters are bound by position in
    // the order of the column list.
    void AddSong(int n, const QString& artist, const QString& title, bool available, int duration) {
        TAdsQuery q(&dataSet->AdsConnection);
        q.SetSQL("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Available, Deleted, "
                 "Duration, Popularity) VALUES (?, ?, ?, ?, ?, False, ?, ?)");
        // The GUID is built from n padded to eight digits. For example, n = 200 gives
        // "{00000200-0000-4000-8000-000000000000}", which is what the Return key test expects.
        q.Bind(1, QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 10, QChar('0')));
        q.Bind(2, QStringLiteral("/music/%1.mp3").arg(n));
        q.Bind(3, artist);
        q.Bind(4, title);
        q.Bind(5, available);
        q.Bind(6, duration);
        q.Bind(7, n);
        q.ExecSQL();
    }

    // The host callbacks capture this and read the fixture fields on every call. A test can
    // therefore flip statementRunning or change filter after the panel exists and the panel sees
    // the new value.
    TSongGridPanel& Panel() {
        if (!panel) {
            TSongGridHost host;
            host.DataSet = dataSet.get();
            host.Settings = &settings;
            host.StatementRunning = [this] { return statementRunning; };
            host.SaveSettings = [this] { ++saves; };
            host.PlayListID = [this] { return playListID; };
            host.PlayListFilter = [this] { return filter; };
            panel = std::make_unique<TSongGridPanel>(host);
            // The fixed size and show() give the panel real geometry and visibility. The layout
            // tests and isVisibleTo depend on both.
            panel->resize(900, 600);
            panel->show();
            // As at window creation: sorted by artist, ascending.
            panel->SortButtonClick(panel->SortButton("Artist"));
        }
        return *panel;
    }

    // The column is looked up by field name in the panel model's column list, and this lookup is
    // also used for the lookup grid. If the name is absent, indexOf gives -1, the index is invalid
    // and the result is an empty string.
    QString Cell(QTableView* grid, int row, const QString& field) {
        const int column = Panel().Model().Columns().indexOf(field);
        auto* model = grid->model();
        return model->data(model->index(row, column)).toString();
    }
    // Only the rows the model has read so far are counted. With batch reading this can be fewer
    // than the statement returns.
    QStringList Column(QTableView* grid, const QString& field) {
        QStringList values;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            values.append(Cell(grid, row, field));
        return values;
    }
    // The last line of the data set's SQL is the ORDER BY clause that the sort tests compare,
    // including its exact spacing.
    QString OrderLine() {
        QStringList lines;
        dataSet->GetSQL(lines);
        return lines.last();
    }
    // Finds the label by object name among all of the panel's descendants and returns null if
    // there is none.
    QLabel* Pane(const char* name) { return Panel().findChild<QLabel*>(name); }

    TestFolder folder;
    ScriptedDialogs dialogs;
    IniFile ini{folder.file("mixora.ini")};
    TMixoraSettings settings;
    std::unique_ptr<TAdsPlayListDataSet> dataSet;
    std::unique_ptr<TSongGridPanel> panel;
    // The value the StatementRunning callback returns. While it is true, the search timer
    // reschedules itself and sort clicks are ignored.
    bool statementRunning = false;
    // Counts the SaveSettings calls made by the column chooser.
    int saves = 0;
    QString playListID;
    QString filter;
};

} // namespace

TEST_F(SongGridPanelTest, TypingASearchShowsTheMatchingSongs) {
    QTableView* grid = Panel().PlayListGrid();
    // Before any search only the first batch has been read, not all 302 songs.
    EXPECT_EQ(grid->model()->rowCount(), TSongGridModel::FirstBatch);
    EXPECT_EQ(Cell(grid, 0, "Artist"), "Abba");
    // The count label is filled in after the grid, so the test waits for it.
    EXPECT_TRUE(
        WaitFor([&] { return Pane("out_spSongCount")->text() == "302 records in playlist"; }));

    Type(Panel().SearchEdit(), "zebra");
    // The search waits for a pause after the last key.
    EXPECT_TRUE(Panel().SearchTimer()->isActive());
    EXPECT_EQ(Cell(grid, 0, "Artist"), "Abba");
    EXPECT_TRUE(Pane("out_spFilter")->isVisibleTo(&Panel()));
    EXPECT_EQ(Pane("out_spFilter")->text(), "Filter : zebra");

    // This is Artists 005, 095 and 185. Artist 275 also has a zebra title but is not available.
    ASSERT_TRUE(WaitFor([&] { return grid->model()->rowCount() == 3; }));
    // Artist 275 is not available.
    EXPECT_EQ(Column(grid, "Artist"), QStringList({"Artist 005", "Artist 095", "Artist 185"}));
    EXPECT_EQ(Column(grid, "Title"), QStringList({"Zebra 5", "Zebra 95", "Zebra 185"}));
    EXPECT_FALSE(Panel().SearchTimer()->isActive());
    EXPECT_TRUE(
        WaitFor([&] { return Pane("out_spSongCount")->text() == "3 records in playlist"; }));
    EXPECT_NE(Panel().SearchEdit()->palette().color(QPalette::Text), QColor(Qt::red));

    // Nothing found: the grid is empty and the search text red.
    Type(Panel().SearchEdit(), "q");
    ASSERT_TRUE(WaitFor([&] { return grid->model()->rowCount() == 0; }));
    EXPECT_EQ(Panel().SearchEdit()->palette().color(QPalette::Text), QColor(Qt::red));

    // While a statement runs the search waits and tries again.
    Panel().SearchEdit()->setText("~abba");
    statementRunning = true;
    // Calls the timer handler directly, as a timeout would. Because a statement is running, the
    // timer is started again and the grid keeps its empty result.
    Panel().tmrZoekenTimer();
    EXPECT_TRUE(Panel().SearchTimer()->isActive());
    EXPECT_EQ(grid->model()->rowCount(), 0);
    statementRunning = false;
    // Once statementRunning is false, the restarted timer's next timeout runs the "~abba" search.
    ASSERT_TRUE(WaitFor([&] { return grid->model()->rowCount() > 0; }));
    // "Abc" (A120) does not sound like "abba" (A100).
    EXPECT_EQ(Column(grid, "Artist"), QStringList({"Abba"}));
}

TEST_F(SongGridPanelTest, SortButtonsCycleAndMenuSortsDescend) {
    Panel();
    QToolButton* title = Panel().SortButton("Title");
    QToolButton* artist = Panel().SortButton("Artist");
    // Title starts with tag 0, so the first click ascends (tag 1), the second descends (tag 2) and
    // the third ascends again.
    const char* expected[] = {"Order BY Lower(Title)  ASC  ,Lower(Artist)  ",
                              "Order BY Lower(Title)  DESC  ,Lower(Artist)  ",
                              "Order BY Lower(Title)  ASC  ,Lower(Artist)  "};
    const int states[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        title->click();
        EXPECT_EQ(OrderLine(), expected[i]);
        EXPECT_EQ(title->property("tag").toInt(), states[i]);
        EXPECT_TRUE(title->font().bold());
        // Only the descending state paints the button text red.
        EXPECT_EQ(title->palette().color(QPalette::ButtonText) == QColor(Qt::red), states[i] == 2);
        EXPECT_EQ(artist->property("tag").toInt(), 0);
        EXPECT_FALSE(artist->font().bold());
    }
    // Ascending by lower-cased title, "look" comes before "song", "venus", "waterloo" and "zebra
    // …".
    EXPECT_EQ(Cell(Panel().PlayListGrid(), 0, "Title"), "Look");
    title->click(); // descending
    // Descending, "zebra 95" beats "zebra 5" and "zebra 185" because '9' > '5' > '1'.
    EXPECT_EQ(Cell(Panel().PlayListGrid(), 0, "Title"), "Zebra 95");
    // Another button starts ascending.
    artist->click();
    EXPECT_EQ(artist->property("tag").toInt(), 1);
    EXPECT_EQ(title->property("tag").toInt(), 0);

    // A menu sort always descends, with its own column set; the buttons keep their states.
    QAction* duration = nullptr;
    for (QAction* a : Panel().MenuSortActions())
        if (a->objectName() == "mniSortDuration")
            duration = a;
    ASSERT_NE(duration, nullptr);
    // Triggering the same menu sort twice still gives DESC; unlike the buttons it does not toggle.
    duration->trigger();
    EXPECT_EQ(OrderLine(), "Order BY Duration DESC  ,Lower(Artist),Lower(Title) ");
    duration->trigger();
    EXPECT_EQ(OrderLine(), "Order BY Duration DESC  ,Lower(Artist),Lower(Title) ");
    EXPECT_EQ(artist->property("tag").toInt(), 1);
    // The menu sort switches the model to its own column set, which adds Duration as column 5.
    EXPECT_EQ(Panel().Model().Columns(),
              QStringList({"Artist", "Title", "Genre", "BPM", "LastPlayed", "Duration"}));
    EXPECT_EQ(Cell(Panel().PlayListGrid(), 0, "Duration"), "04:59:00"); // 299 000 ms
    EXPECT_EQ(Panel().Model().headerData(5, Qt::Horizontal).toString(), "Duration");
    // Every sort's column set is a key of the settings file.
    for (const TSortDefinition& sort : SortTable())
        EXPECT_NE(TMixoraSettings::Find(sort.ColumnKey), nullptr) << sort.ColumnKey.toStdString();

    // While a statement runs a click is ignored.
    statementRunning = true;
    title->click();
    // The title tag stays 0 as the artist click left it, showing the click had no effect.
    EXPECT_EQ(title->property("tag").toInt(), 0);
}

TEST_F(SongGridPanelTest, TypeAheadPositionsOnTheSortColumn) {
    QTableView* grid = Panel().PlayListGrid();
    grid->setFocus();
    // "ab" matches Abba, which is row 0 under the artist sort.
    Type(grid, "ab");
    EXPECT_EQ(grid->currentIndex().row(), 0); // Abba
    Type(grid, "c");
    EXPECT_EQ(Cell(grid, grid->currentIndex().row(), "Artist"), "Abc");
    EXPECT_EQ(Pane("spZoekString")->text(), "abc");
    // After a pause of a second a new word starts.
    ASSERT_TRUE(WaitFor([&] { return Pane("spZoekString")->text().isEmpty(); }, 3000));
    // A new word starts after the pause, so "b" alone finds Bananarama.
    Type(grid, "b");
    EXPECT_EQ(Cell(grid, grid->currentIndex().row(), "Artist"), "Bananarama");
    Key(grid, Qt::Key_Backspace);
    // After Backspace the word is "artist 2" rather than "bartist 2", as the expected row Artist
    // 200 shows.
    Type(grid, "artist 2");
    EXPECT_EQ(Cell(grid, grid->currentIndex().row(), "Artist"), "Artist 200");
    // Rows below the first screen were read to get there.
    EXPECT_GT(grid->model()->rowCount(), 200);

    QString chosen;
    // The connection must exist before Return is pressed. Return emits the GUID of the current
    // row, here n = 200.
    QObject::connect(&Panel(), &TSongGridPanel::SongChosen, [&](const QString& g) { chosen = g; });
    Key(grid, Qt::Key_Return);
    EXPECT_EQ(chosen, "{00000200-0000-4000-8000-000000000000}");
}

TEST_F(SongGridPanelTest, ArtistLookupDoesNotSwallowAWaitingSearch) {
    QTableView* grid = Panel().PlayListGrid();
    // The lookup grid lists songs by the current row's artist, and row 0 is Abba at this point.
    Panel().ShowLookupAction()->trigger();
    ASSERT_FALSE(Panel().LookupGrid()->isHidden());
    ASSERT_TRUE(WaitFor([&] { return Panel().LookupGrid()->model()->rowCount() > 0; }));
    EXPECT_EQ(Column(Panel().LookupGrid(), "Artist"), QStringList({"Abba"}));

    Type(Panel().SearchEdit(), "zebra");
    // The current row changes before the search's pause is over.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    ASSERT_TRUE(WaitFor([&] { return grid->model()->rowCount() == 3; }));
    EXPECT_EQ(Cell(grid, 0, "Title"), "Zebra 5");
    ASSERT_TRUE(WaitFor([&] { return Cell(Panel().LookupGrid(), 0, "Artist") == "Artist 005"; }));
}

TEST_F(SongGridPanelTest, GridsShareTheHeightWithWholeSongRows) {
    QTableView* grid = Panel().PlayListGrid();
    QTableView* lookup = Panel().LookupGrid();
    // One row is the font height plus 8 pixels. The chrome is the header height plus the frame on
    // both sides.
    const int row = grid->fontMetrics().height() + 8;
    const int chrome = grid->horizontalHeader()->sizeHint().height() + 2 * grid->frameWidth();
    const QWidget* area = grid->parentWidget();
    // 537 and 311 are heights that do not divide evenly into rows.
    for (const int height : {600, 537, 311}) {
        Panel().resize(900, height);
        for (const bool withLookup : {false, true}) {
            if (Panel().ShowLookupAction()->isChecked() != withLookup)
                Panel().ShowLookupAction()->trigger();
            QApplication::processEvents();
            SCOPED_TRACE(testing::Message() << height << (withLookup ? " with lookup" : ""));
            // The grid keeps only whole rows below its header and frame.
            EXPECT_EQ((grid->height() - chrome) % row, 0) << "whole rows";
            // With the lookup shown, the grid's share is the top half of the area; one more row
            // would overflow it.
            EXPECT_GT(grid->height() + row, area->height() - (withLookup ? area->height() / 2 : 0))
                << "no room for another row";
            if (withLookup) {
                // The lookup starts on the pixel below the grid and ends at the area's bottom
                // edge.
                EXPECT_EQ(lookup->geometry().top(), grid->geometry().bottom() + 1);
                EXPECT_EQ(lookup->geometry().bottom(), area->height() - 1);
            }
            EXPECT_EQ(grid->width(), area->width());
        }
    }
}

TEST_F(SongGridPanelTest, FailingStatementFallsBackToAllSongs) {
    // The filter is set before Panel() builds the panel, so the very first statement fails and the
    // panel falls back to all songs.
    filter = "Nonsense ((";
    QTableView* grid = Panel().PlayListGrid();
    EXPECT_EQ(Pane("out_spPlayListName")->text(), "error in query");
    EXPECT_EQ(Cell(grid, 0, "Artist"), "Abba");
    EXPECT_TRUE(
        WaitFor([&] { return Pane("out_spSongCount")->text() == "302 records in playlist"; }));
}

TEST_F(SongGridPanelTest, ColumnChooserStoresTheColumnSet) {
    Panel();
    settings.SetValue("ArtistColumns", "Artist,Title");
    Panel().ApplyColumnSet(true);
    // Cancel still stores the (unchanged) columns and saves the settings.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmSelectDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Shown(), QStringList({"Artist", "Title"}));
        // The source list holds only the fields that are not already shown.
        EXPECT_TRUE(dialog->Source().contains("Album"));
        EXPECT_FALSE(dialog->Source().contains("Artist"));
        dialog->reject();
    });
    Panel().SelectFieldsAction()->trigger();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(settings.Str("ArtistColumns"), "Artist,Title");

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmSelectDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Selects Album in the source list, moves it across with IncludeBtn, then accepts the
        // dialog.
        const auto found = dialog->SrcList()->findItems("Album", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        found.first()->setSelected(true);
        dialog->findChild<QPushButton*>("IncludeBtn")->click();
        dialog->accept();
    });
    Panel().SelectFieldsAction()->trigger();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(settings.Str("ArtistColumns"), "Artist,Title,Album");
    EXPECT_EQ(Panel().Model().Columns(), QStringList({"Artist", "Title", "Album"}));
    // The flexible columns share the grid's width.
    QTableView* grid = Panel().PlayListGrid();
    // Each column counts its width plus one pixel. The sum must fit the viewport and leave at most
    // two pixels unused.
    int used = 0;
    for (int i = 0; i < 3; ++i)
        used += grid->columnWidth(i) + 1;
    EXPECT_LE(used, grid->viewport()->width());
    EXPECT_GT(used, grid->viewport()->width() - 3);
}

TEST_F(SongGridPanelTest, FixedColumnsShowTheirWholeTextsAndTheWheelScrollsTheSetRows) {
    dataSet->AdsConnection.Execute(
        "Update MP3 set BPM = '134.00', LastPLayed = "
        "'2026/12/31 23:55:55.000', Year = '1999' where Artist = 'Abba'");
    settings.SetValue("ArtistColumns", "Artist,BPM,Year,LastPlayed,Title");
    Panel().ApplyColumnSet(true);
    QTableView* grid = Panel().PlayListGrid();
    // Moves the current row to Abba, the only row given the BPM, Year and LastPlayed values above.
    Panel().TypeAheadLocate("Abba", grid);
    const int row = grid->currentIndex().row();
    ASSERT_GE(row, 0);
    const QFontMetrics metrics(grid->font());
    // The margin is counted on both sides of the cell text.
    const int margins = 2 * TSongGridPanel::CellTextMargin(grid);
    for (const QString field : {"BPM", "Year", "LastPlayed"}) {
        const QString text = Cell(grid, row, field);
        ASSERT_FALSE(text.isEmpty()) << field.toStdString();
        const int column = Panel().Model().Columns().indexOf(field);
        // elidedText returns the text unchanged only if it fits in the column width minus the
        // margins.
        EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, grid->columnWidth(column) - margins),
                  text)
            << field.toStdString() << " is cut in a column " << grid->columnWidth(column)
            << " wide";
    }

    // Three rows per wheel step down, and back up; half steps add up.
    Panel().SetMouseWheelLines(3);
    grid->scrollToTop();
    QScrollBar* bar = grid->verticalScrollBar();
    const int top = bar->value();
    // The angle delta is (0, delta); a negative delta scrolls down.
    auto wheel = [grid](int delta) {
        QWheelEvent event(QPointF(5, 5), grid->viewport()->mapToGlobal(QPointF(5, 5)), {},
                          {0, delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &event);
    };
    // In per-item mode the scroll bar counts rows, otherwise pixels, so one row is either 1 or the
    // section height.
    const int perRow = grid->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                           ? 1
                           : grid->verticalHeader()->defaultSectionSize();
    wheel(-120);
    EXPECT_EQ(bar->value(), top + 3 * perRow);
    // Half a step (-60) does not move the bar. The second half completes the step and moves three
    // more rows.
    wheel(-60);
    EXPECT_EQ(bar->value(), top + 3 * perRow);
    wheel(-60);
    EXPECT_EQ(bar->value(), top + 6 * perRow);
    wheel(120);
    EXPECT_EQ(bar->value(), top + 3 * perRow);
}

TEST_F(SongGridPanelTest, SortButtonsTakeTheFontAndTheWidthOfJaartalAndExpertModeShowsTheLookup) {
    QFont big = Panel().font();
    big.setPointSize(11);
    big.setBold(true);
    Panel().SetSortButtonFont(big);
    // Every sort button takes the width of "  Jaartal  " in the given font, spaces included.
    const int width = QFontMetrics(big).horizontalAdvance("  Jaartal  ");
    for (const char* sort : {"Artist", "Title", "Year"}) {
        QToolButton* button = Panel().SortButton(sort);
        ASSERT_NE(button, nullptr) << sort;
        EXPECT_EQ(button->font(), big) << sort;
        EXPECT_EQ(button->width(), width) << sort;
    }

    // Expert mode controls whether the lookup and soundex actions are visible.
    Panel().SetExpertMode(false);
    EXPECT_FALSE(Panel().ShowLookupAction()->isVisible());
    EXPECT_FALSE(Panel().ShowSoundexAction()->isVisible());
    Panel().SetExpertMode(true);
    EXPECT_TRUE(Panel().ShowLookupAction()->isVisible());
    EXPECT_TRUE(Panel().ShowSoundexAction()->isVisible());
}
