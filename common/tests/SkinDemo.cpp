// Developer tool: a small window with the default skin's banners, framed dialog buttons
// (one shown hovered), link buttons fitted to their captions, and a paint box.
//   skin_demo [--skin-folder DIR] [--screenshot FILE]
// With --screenshot the tool saves what the screen shows of the window and quits.
#include "common/PaintBox1.h"
#include "common/RzBmpButton1.h"
#include "common/RzBmpButton2.h"
#include "common/Skin.h"
#include "common/SkinForm.h"
#include "common/SkinImages.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <vector>

using namespace qm;

namespace {
// A 72 x 24 strip: rounded left end, gradient middle tile, rounded right end.
QPixmap MakeStrip(QColor top, QColor bottom) {
    QPixmap strip(72, 24);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 24);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(bottom.darker(130));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 40, 23), 8, 8);  // its left part is the left end
    p.drawRoundedRect(QRectF(31.5, 0.5, 40, 23), 8, 8); // its right part is the right end
    p.fillRect(QRect(24, 1, 24, 22), fill);             // the middle tile
    p.drawLine(QPointF(24, 0.5), QPointF(48, 0.5));
    p.drawLine(QPointF(24, 23.5), QPointF(48, 23.5));
    return strip;
}

QLabel* Banner(QWidget* parent, const std::filesystem::path& file, QRect where, bool stretch) {
    auto* label = new QLabel(parent);
    label->setGeometry(where);
    label->setScaledContents(stretch);
    LoadSkinImage(label, file);
    return label;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::filesystem::path skin = QM_DEFAULT_SKIN_DIR;
    QString screenshot;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--skin-folder")
            skin = args[i + 1].toStdString();
        else if (args[i] == "--screenshot")
            screenshot = args[i + 1];
    }

    QWidget form;
    form.setWindowTitle("Bitmap buttons");
    form.setFixedSize(420, 230);
    ApplySkinColors(&form, platform::IniFile::Load(ResolveSkinFile(skin / "settings.ini")));

    Banner(&form, skin / "TopLeftGrayWhite.jpg", QRect(0, 0, 260, 50), false);
    Banner(&form, skin / "MidGrayWhite.jpg", QRect(260, 0, 160, 50), true);
    Banner(&form, skin / "BottomGrayWhite.jpg", QRect(0, 210, 420, 20), true);

    std::vector<TRzBmpButton2*> links;
    for (const char* caption : {"Schedule", "Run log", "Services", "Exit and unload"}) {
        auto* link = new TRzBmpButton2(&form);
        link->setText(caption);
        link->SetTag(2);
        link->SetColor(Rgb(226, 229, 233));
        link->SetFontColor(Rgb(40, 56, 80));
        link->resize(80, 20);
        links.push_back(link);
    }
    FitButtonWidths(&form);
    int x = 12;
    for (auto* link : links) {
        link->move(x, 62);
        x += link->width() + 8;
    }

    auto* bar = new TPaintBox1(&form);
    bar->setGeometry(12, 100, 396, 24);
    bar->SetBitmapNormal(MakeStrip(QColor(250, 251, 252), QColor(196, 202, 210)));
    bar->SetBitmapSelected(MakeStrip(QColor(186, 204, 228), QColor(120, 146, 184)));
    bar->SetFontUp({form.font(), Rgb(32, 32, 32)});
    bar->SetCaption("Paint box: left end, tiled middle, right end");

    auto* ok = new TRzBmpButton1(&form);
    ok->setText("OK");
    ok->setGeometry(236, 170, 80, 20);
    auto* cancel = new TRzBmpButton1(&form);
    cancel->setText("Cancel");
    cancel->setGeometry(328, 170, 80, 20);
    ApplySkin(&form);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(ok, &enter); // show the hover colours

    form.move(40, 40);
    form.show();
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(500, [&] {
            const QRect frame = form.frameGeometry();
            const QPixmap shot =
                form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            if (!shot.save(screenshot)) std::fprintf(stderr, "cannot save the screenshot\n");
            app.exit(shot.isNull() ? 1 : 0);
        });
    }
    return app.exec();
}
