// Drives the program's main window on the real Qt backend as a user does:
// finds controls by their label through QAccessible, as a screen reader
// finds them, clicks them, chooses list entries with the keyboard, answers
// message boxes and the file chooser, and records the captions it shows.
// Thread: the user-interface thread.
#pragma once

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/upgrade_dlg.h"
#include "app/file_chooser.h"
#include "app/icon_images.h"
#include "app/message_box.h"
#include "resources/icons.h"
#include "resources/resource_ids.h"

namespace plat::qttest {

// How often the driver looks for a modal window to answer.
inline constexpr int kAnswerPollMs = 10;

inline QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// Every accessible object under `root` named `name` in role `role`.
inline void CollectAccessible(QAccessibleInterface* root, const QString& name, QAccessible::Role role,
                              std::vector<QAccessibleInterface*>& found) {
    if (root == nullptr) return;
    if (root->role() == role && root->text(QAccessible::Name) == name) found.push_back(root);
    for (int i = 0; i < root->childCount(); ++i) CollectAccessible(root->child(i), name, role, found);
}

inline std::vector<QAccessibleInterface*> FindAccessible(QWidget* window, const QString& name,
                                                         QAccessible::Role role) {
    std::vector<QAccessibleInterface*> found;
    CollectAccessible(QAccessible::queryAccessibleInterface(window), name, role, found);
    return found;
}

// The controls a user who hears `name` means, as a screen reader finds
// them: what a label of that name labels, and what bears the name itself
// unless it is only the label of something else.
inline std::vector<QAccessibleInterface*> FindByLabel(QWidget* window, const QString& name, QAccessible::Role role) {
    std::vector<QAccessibleInterface*> found;
    const auto add = [&](QAccessibleInterface* i) {
        if (i && i->role() == role && std::find(found.begin(), found.end(), i) == found.end()) found.push_back(i);
    };
    for (QAccessibleInterface* label : FindAccessible(window, name, QAccessible::StaticText))
        for (const auto& [target, relation] : label->relations(QAccessible::Labelled)) add(target);
    for (QAccessibleInterface* i : FindAccessible(window, name, role))
        if (i->relations(QAccessible::Labelled).isEmpty()) add(i);
    return found;
}

// The one widget of `window` found by `name` in `role`; null when there is
// none or more than one.
template <class W = QWidget>
W* FindControl(QWidget* window, const std::string& name, QAccessible::Role role) {
    const std::vector<QAccessibleInterface*> found = FindByLabel(window, U(name), role);
    if (found.size() != 1) return nullptr;
    return dynamic_cast<W*>(found.front()->object());
}

// Clicks a button at once. (Its accessible press action animates the
// click and lands a moment later.)
inline void Click(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->click();
}

// Moves the list's selection with the arrow keys, as a user does, until
// it shows `text`; false when no entry has that text.
inline bool ChooseEntry(QComboBox* list, const std::string& text) {
    if (list == nullptr) return false;
    const int target = list->findText(U(text));
    if (target < 0) return false;
    list->setFocus(Qt::OtherFocusReason);
    while (list->currentIndex() != target)
        QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    return true;
}

// The visible buttons under `window`: their texts and what a screen reader
// names them.
struct ButtonsShown {
    std::vector<std::string> texts;
    std::vector<std::string> names;
};

inline ButtonsShown ButtonsOf(QWidget* window) {
    ButtonsShown shown;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(b);
        shown.texts.push_back(b->text().toStdString());
        shown.names.push_back(i ? i->text(QAccessible::Name).toStdString() : std::string());
    }
    return shown;
}

// Answers every message box of the program with OK (a Yes/No question
// with the answer set, Yes unless told otherwise), keeping its text and
// its buttons, and fills the file chooser with the path given to it.
class ModalAnswerer {
public:
    ModalAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(kAnswerPollMs);
    }

    void ChooseFileNext(const std::string& path) { m_nextFile = path; }
    void AnswerQuestionsWith(QMessageBox::StandardButton answer) { m_questionAnswer = answer; }

    const std::vector<std::string>& Boxes() const { return m_boxes; }
    // The buttons of each box and each chooser, in the order they came.
    const std::vector<ButtonsShown>& BoxButtons() const { return m_boxButtons; }
    const std::vector<ButtonsShown>& ChooserButtons() const { return m_chooserButtons; }
    bool Shown(const std::string& text) const {
        for (const std::string& b : m_boxes)
            if (b == text) return true;
        return false;
    }
    int ChoosersAnswered() const { return m_choosers; }

private:
    void Answer() {
        if (m_answering) return;
        m_answering = true;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == qt::kMessageBoxObjectName)
                AnswerBox(*box);
            else if (auto* chooser = qobject_cast<QFileDialog*>(w);
                     chooser && chooser->objectName() == qt::kFileChooserObjectName)
                AnswerChooser(*chooser);
        }
        m_answering = false;
    }

    void AnswerBox(QMessageBox& box) {
        m_boxes.push_back(box.text().toStdString());
        m_boxButtons.push_back(ButtonsOf(&box));
        Click(box.button(QMessageBox::Ok) ? box.button(QMessageBox::Ok) : box.button(m_questionAnswer));
    }

    // Goes to the file's folder, types its name and presses Open. A
    // chooser still open after that is left to finish.
    void AnswerChooser(QFileDialog& chooser) {
        if (&chooser == m_answeredChooser) return;
        m_answeredChooser = &chooser;
        ++m_choosers;
        m_chooserButtons.push_back(ButtonsOf(&chooser));
        auto* name = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = chooser.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (name == nullptr || open == nullptr || m_nextFile.empty()) {
            chooser.reject();
            return;
        }
        const QFileInfo file(U(m_nextFile));
        m_nextFile.clear();
        chooser.setDirectory(file.absolutePath());
        name->clear();
        QTest::keyClicks(name, file.fileName());
        Click(open);
    }

    QTimer m_timer;
    bool m_answering = false;
    QPointer<QFileDialog> m_answeredChooser;
    std::string m_nextFile;
    std::vector<std::string> m_boxes;
    std::vector<ButtonsShown> m_boxButtons;
    std::vector<ButtonsShown> m_chooserButtons;
    QMessageBox::StandardButton m_questionAnswer = QMessageBox::Yes;
    int m_choosers = 0;
};

// The program's main window with a view of what a test reads but a user
// cannot: the bar's position, the port, the handshakes sent. Run() shows it
// modally, runs `script` once it is shown, then closes it with the close box.
class DrivenDlg : public quelb::CUpgradeDlg {
public:
    using CUpgradeDlg::m_comm;
    std::uint32_t& m_handshakeCount = m_sequencer.m_handshakeCount;
    bool DownloadRunning() const { return m_sequencer.DownloadRunning(); }
    std::uint32_t CurrentPacket() const { return m_sequencer.m_currentPacket; }
    using CUpgradeDlg::m_progress;

    std::function<void(DrivenDlg&)> script;

    QWidget* Widget() const { return const_cast<DrivenDlg*>(this); }
    std::string Caption() const { return windowTitle().toStdString(); }
    QWidget* ControlWidget(int id) const { return m_form.Widget(id); }
    // The lamp's icon: IDI_LAMP_ON's or IDI_LAMP_OFF's, else null.
    HICON Lamp(int id) const {
        const auto* lamp = dynamic_cast<const QLabel*>(ControlWidget(id));
        if (lamp == nullptr) return nullptr;
        const QImage shown = lamp->pixmap().toImage();
        for (const int icon : {::res::IDI_LAMP_ON, ::res::IDI_LAMP_OFF})
            if (shown == qt::IconPixmap(::res::FindIcon(icon)).toImage()) return ::res::FindIcon(icon);
        return nullptr;
    }

    int Run() {
        QTimer::singleShot(0, this, [this] { RunScript(); });
        return exec();
    }

private:
    // Once the window is up and no box of its start is open.
    void RunScript() {
        if (!isVisible() || QApplication::activeModalWidget() != this) {
            QTimer::singleShot(kAnswerPollMs, this, [this] { RunScript(); });
            return;
        }
        static_cast<void>(QTest::qWaitForWindowExposed(this, 2000));
        if (script) script(*this);
        close();
    }
};

// Waits, dispatching everything, until `done` holds or `ms` have passed.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(kAnswerPollMs);
    return done();
}

// Every caption the window takes, in order, once each time it changes.
class CaptionLog {
public:
    explicit CaptionLog(QWidget* window) {
        m_connection = QObject::connect(window, &QWidget::windowTitleChanged,
                                        [this](const QString& title) { m_captions.push_back(title.toStdString()); });
    }
    ~CaptionLog() { QObject::disconnect(m_connection); }
    CaptionLog(const CaptionLog&) = delete;
    CaptionLog& operator=(const CaptionLog&) = delete;

    const std::vector<std::string>& Captions() const { return m_captions; }

private:
    QMetaObject::Connection m_connection;
    std::vector<std::string> m_captions;
};

}  // namespace plat::qttest
