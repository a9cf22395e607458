// The real main window for the benchmarks: a QApplication (off screen
// unless QT_QPA_PLATFORM names a display) and a modal run of the window
// with a script that starts once it is shown; message boxes are noted and
// answered with OK (a question with its default button).
// Thread: the benchmark's main thread.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "app/message_box.h"

namespace quelb::bench {

// How often the boxes are looked for.
inline constexpr int kBoxPollMs = 10;

class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(kBoxPollMs);
    }
    const std::vector<std::string>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

private:
    void Answer() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible() || box == m_answered ||
                box->objectName() != plat::qt::kMessageBoxObjectName)
                continue;
            m_answered = box;
            m_boxes.push_back(box->text().toStdString());
            QAbstractButton* answer = box->defaultButton();
            if (answer == nullptr) answer = box->button(QMessageBox::Ok);
            if (answer != nullptr) answer->click();
        }
    }

    QTimer m_timer;
    QPointer<QMessageBox> m_answered;
    std::vector<std::string> m_boxes;
};

// Runs `window` modally; `script` runs once it is shown and no box of its
// start is open, and the window is closed with its close box when the
// script returns.
template <class Dlg>
void RunWindow(Dlg& window, const std::function<void(Dlg&)>& script) {
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (!window.isVisible() || QApplication::activeModalWidget() != &window) return;
        start.stop();
        script(window);
        window.close();
    });
    start.start(kBoxPollMs);
    window.exec();
}

}  // namespace quelb::bench
