// The BPM count's questions answered from a script: span choices and confirmations in order;
// a span question with no scripted answer is kept, to be answered later by the test.
#pragma once

#include "uCountBPM.h"

#include <QStringList>
#include <deque>
#include <functional>

struct FakeBpmPrompts : IBpmPrompts {
    std::deque<int> choices;
    std::deque<bool> confirms;
    int asked = 0;
    QStringList confirmed;
    std::function<void(int)> pendingChoice;

    void ChooseSpan(std::function<void(int)> answer) override {
        ++asked;
        if (choices.empty()) {
            pendingChoice = std::move(answer);
            return;
        }
        const int c = choices.front();
        choices.pop_front();
        answer(c);
    }
    void ConfirmBpm(const QString& text, std::function<void(bool)> answer) override {
        confirmed << text;
        bool keep = true;
        if (!confirms.empty()) {
            keep = confirms.front();
            confirms.pop_front();
        }
        answer(keep);
    }
};
