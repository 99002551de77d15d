#pragma once
// Prompts and status surfaces that answer from a script and record what was asked.
#include "archiver/EngineHandlers.h"

#include <deque>
#include <functional>

namespace qm::testing {

struct ScriptedPrompts : TArchiverPrompts {
    struct Overwrite {
        TAnswer answer;
        bool dontAskAgain = false;
        QString newName = {}; // empty: the name is left as shown
    };
    struct Input {
        bool ok;
        QString value;
    };
    std::deque<Overwrite> overwrites;
    std::deque<Input> inputs;
    std::deque<TAnswer> answers;
    // Runs as a question is asked, before it is answered (a user swapping disks).
    std::function<void(const QString& text)> onAsk;
    // What was shown: "overwrite:" + name, "input:" + title + "|" + prompt + "|" + value
    // (+ "|masked"), "ask:" + text, "message:" + text.
    QStringList asked;

    TAnswer AskOverwrite(QString& fileName, bool& dontAskAgain) override {
        asked << "overwrite:" + fileName;
        if (overwrites.empty()) return TAnswer::Cancel;
        const Overwrite next = overwrites.front();
        overwrites.pop_front();
        if (!next.newName.isEmpty()) fileName = next.newName;
        dontAskAgain = next.dontAskAgain;
        return next.answer;
    }
    bool InputQuery(const QString& title, const QString& prompt, QString& value,
                    bool masked) override {
        asked << "input:" + title + "|" + prompt + "|" + value + (masked ? "|masked" : "");
        if (inputs.empty()) return false;
        const Input next = inputs.front();
        inputs.pop_front();
        if (next.ok) value = next.value;
        return next.ok;
    }
    TAnswer Ask(const QString& text, TButtons, bool) override {
        asked << "ask:" + text;
        if (onAsk) onAsk(text);
        if (answers.empty()) return TAnswer::Cancel;
        const TAnswer next = answers.front();
        answers.pop_front();
        return next;
    }
    void Message(const QString& text) override { asked << "message:" + text; }
    void ProcessMessages() override {}
};

struct RecordingStatus : TArchiverStatus {
    QStringList texts;
    int byFile = -1, byArchive = -1;
    bool busy = false;
    void SetProgress(int file, int archive) override {
        byFile = file;
        byArchive = archive;
    }
    void StartProgress() override { byFile = byArchive = 0; }
    void SimpleText(const QString& text) override { texts << text; }
    void ApplicationBusy() override { busy = true; }
    void ApplicationWaiting() override { busy = false; }
    void ClearList() override {}
    void DisplayTotals() override {}
    QString FitName(const QString& name) override { return name; }
};

} // namespace qm::testing
