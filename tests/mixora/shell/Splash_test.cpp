// The splash screen: its link only for a web address, its progress line, and a full second up.
#include "fmSplash.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

// Each case builds a fresh splash. Only the http and https addresses expect a lblHomepage label,
// and its text must contain the address. An empty string, the other schemes and a bare host expect
// no label at all. The version label is checked in every case, whether or not a link exists.
TEST(Splash, HomepageLinkOnlyForAWebAddress) {
    struct Case {
        const char* webSite;
        bool link;
    };
    const Case cases[] = {
        {"", false},
        {"https://mixora.example", true},
        {"http://mixora.example/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mixora.example", false},
    };
    for (const Case& c : cases) {
        TfrmSplash splash(QStringLiteral("1.2.3.4"), QLatin1String(c.webSite));
        auto* link = splash.findChild<QLabel*>(QStringLiteral("lblHomepage"));
        EXPECT_EQ(link != nullptr, c.link) << c.webSite;
        if (link) {
            EXPECT_TRUE(link->text().contains(QLatin1String(c.webSite))) << c.webSite;
        }
        EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
                  QStringLiteral("Version 1.2.3.4"));
    }
}

TEST(Splash, APreReleaseSaysSoAfterItsVersion) {
    // The third constructor argument marks a pre-release, which appends " Pre-Release" after the
    // version number.
    TfrmSplash splash(QStringLiteral("1.2.3.4"), {}, true);
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
              QStringLiteral("Version 1.2.3.4 Pre-Release"));
}

TEST(Splash, StaysAtLeastOneSecond) {
    TfrmSplash splash(QStringLiteral("1.2.3.4"), {});
    // CanClose is expected to be false even before show, so the minimum time counts from showing,
    // not from construction.
    EXPECT_FALSE(splash.CanClose()) << "not before it was shown";
    splash.show();
    splash.SetProgress(QStringLiteral("Initialize Main form"));
    EXPECT_EQ(splash.Progress(), QStringLiteral("Initialize Main form"));
    EXPECT_FALSE(splash.CanClose());
    QElapsedTimer waited;
    waited.start();
    // Polls in 5 ms event-loop slices so the splash's own timers can fire. The 10000 ms cap ends
    // the wait if CanClose never turns true, and the ASSERT below then fails instead of hanging.
    while (!splash.CanClose() && waited.elapsed() < 10000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_TRUE(splash.CanClose());
    EXPECT_GE(splash.ShownMilliseconds(), 1000);
}
