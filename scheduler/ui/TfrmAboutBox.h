#pragma once
// "About": the product's name, the program's build and the home site's link.
#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QTabWidget;

namespace qm {

class TRzBmpButton1;

class TRzBmpButton2;

class TfrmAboutBox final : public QDialog {
    Q_OBJECT

public:
    // programFile: the program whose build is shown; its folder holds VornDeal.ini.
    explicit TfrmAboutBox(const std::filesystem::path& programFile, QWidget* parent = nullptr);

    // Opens the home site's address (http and https only); the desktop's browser by
    // default.
    std::function<void(const std::string& address)> OpenAddress;

    void btnOKClick();

    QLabel* ProductName = nullptr;
    QLabel* Comments = nullptr;
    TRzBmpButton2* Edithttp = nullptr;
    QTabWidget* dxPageControl1 = nullptr;
    TRzBmpButton1* btnOK = nullptr;

private:
    void FormCreate(const std::filesystem::path& programFile);
};

} // namespace qm
