#include "uTapCounter.h"

QString TapCounter::Prompt() {
    return QStringLiteral(
        "Press [Spacebar] on each beat. Press [Esc] to exit. Press [Enter] to copy BPM.");
}

void TapCounter::Start() {
    m_active = true;
    m_count = 0;
    m_fifthMs = 0;
    m_text = QStringLiteral("5");
}

void TapCounter::Tap(int64_t nowMs) {
    if (!m_active)
        return;
    ++m_count;
    if (m_count == 5)
        m_fifthMs = nowMs;
    if (m_count <= 5) {
        m_text = QString::number(5 - m_count);
    } else if (m_count == 6) {
        m_text = QStringLiteral("0");
    } else {
        const double span = double(nowMs - m_fifthMs) / (m_count - 5);
        // Taps all at one instant have no tempo; the text stays as it was.
        if (span > 0)
            m_text = QString::number(60000.0 / span, 'f', 2);
    }
}
