/*
 * Stands in for the main window in tests: calls that would change the display are kept in public
 * fields, and questions are answered from fields the test sets beforehand. A test hands the window
 * to the code it drives and reads the fields afterwards. SetComment also runs a callback chosen by
 * the comment's text, so a test can change an answer such as schedStarted in the middle of a run.
 */
#pragma once
// The main window's part in the run loop, recorded. Comments can trigger what an
// operator would do at that moment (press Stop, switch the scheduler off).
#include "scheduler/TarnmodWindow.h"

#include <QCoreApplication>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qm::testing {

class FakeWindow final : public TarnmodWindow {
public:
    void ClearDisplayMemo() override { memo.clear(); }
    void AppendDisplayMemo(std::string_view line) override { memo.emplace_back(line); }
    void SetStatusPane(std::string_view text) override { statusPane = text; }
    void ResetProgressBar() override { progressTotal = progressPosition = 0; }
    void StartProgressBar(int totalParts) override { progressTotal = totalParts; }
    void SetProgressPosition(int partsComplete) override { progressPosition = partsComplete; }
    void SetComment(std::string_view text) override {
        comment = text;
        // The whole text must match. The action stays in the map, so it runs again whenever the
        // same comment returns.
        if (const auto action = onComment.find(comment); action != onComment.end())
            action->second();
    }
    void ShowStopButton(bool shown) override { stopShown = shown; }
    void ReleaseStopButton() override { ++stopReleased; }
    bool SchedStarted() const override { return schedStarted; }
    void SetTaskGridEnabled(bool enabled) override { gridEnabled = enabled; }
    void RefreshTaskGrid() override { ++gridRefreshes; }
    std::optional<std::int64_t> SelectedTask() const override { return selected; }
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    // Runs events that really wait, so a test using this needs a QCoreApplication.
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    std::string RunDNSLook(const DNSLookRequest& request) override {
        dnsLooks.push_back(request);
        return dnsFailure;
    }

    // The memo without the time stamps of its status lines.
    std::vector<std::string> MemoTexts() const {
        std::vector<std::string> texts;
        for (const auto& line : memo) {
            // PM is looked for only when AM is absent. The 5 below is the length of the mark, so
            // "9:07 AM: Ready" becomes "Ready"; a line with neither mark is kept whole.
            const auto stamp = line.find(" AM: ") != std::string::npos ? line.find(" AM: ")
                                                                         : line.find(" PM: ");
            texts.push_back(stamp == std::string::npos ? line : line.substr(stamp + 5));
        }
        return texts;
    }

    std::vector<std::string> memo;
    std::string statusPane, comment;
    int progressTotal = 0, progressPosition = 0, stopReleased = 0, gridRefreshes = 0;
    bool stopShown = false, schedStarted = true, gridEnabled = true;
    std::optional<std::int64_t> selected;
    std::vector<std::string> messages;
    std::vector<DNSLookRequest> dnsLooks;
    // What each look-up answers.
    std::string dnsFailure;
    std::map<std::string, std::function<void()>> onComment;
};

} // namespace qm::testing
