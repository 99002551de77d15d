#include "ftp/marlgate/tests/WindowFixture.h"

#include "ftp/marlgate/SiteFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

namespace qm::marlgate::testing {

void WindowTest::Open(std::vector<std::string> parameters, bool keepFolder) {
    const auto tree = dir / std::string(kTreeFileName);
    if (!keepFolder && !std::filesystem::exists(tree)) qm::testing::WriteFile(tree, "FTP Sites\r\n");
    parameters.insert(parameters.begin(), Program().string());
    window = std::make_unique<TfrmFTP>(Program(), parameters, status.get(), &lines);
}

QString WindowTest::Log() const { return window->DisplayMemo->toPlainText(); }

QString WindowTest::LastLogLine() const {
    return window->DisplayMemo->document()->lastBlock().text();
}

QColor WindowTest::LastLogColor() const {
    const QTextBlock block = window->DisplayMemo->document()->lastBlock();
    return block.begin().fragment().charFormat().foreground().color();
}

bool WindowTest::LastLogBold() const {
    const QTextBlock block = window->DisplayMemo->document()->lastBlock();
    return block.begin().fragment().charFormat().fontWeight() == QFont::Bold;
}

bool Pump(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(20);
    while (!done() && clock.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

} // namespace qm::marlgate::testing
