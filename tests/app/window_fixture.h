// The main window on the Qt platform the test runs on (offscreen without a
// display), with a view of its members, its port on a fake device unless
// the test gives it another, and every box and chooser it opens recorded
// and answered as the test says.
// Thread: the test's (user-interface) thread.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "platform/cp936.h"
#include "widgets/combo_entries.h"
#include "app/file_chooser.h"
#include "app/icon_images.h"
#include "app/message_box.h"
#include "widgets/preview_text_view.h"
#include "widgets/qt_text.h"
#include "platform/serial_ports.h"
#include "resources/icons.h"
#include "resources/resource_ids.h"
#include "serial/line_settings.h"
#include "tests/support/fake_serial_device.h"
#include "tests/support/port_tree.h"

namespace quelb::testing {

// How often the watch looks for a box or a chooser to answer, and how long
// a test waits for what the window does on its own.
inline constexpr int kModalPollMs = 5;
inline constexpr int kSettleMs = 50;

inline std::string Utf8(const plat::CString& s) { return plat::cp936::ToUtf8(s.view()); }

class TestableDlg : public CUpgradeDlg {
public:
    using CUpgradeDlg::m_comm;
    using CUpgradeDlg::m_deviceHwText;
    using CUpgradeDlg::m_image;
    using CUpgradeDlg::m_imageHwText;
    using CUpgradeDlg::m_imageSwText;
    using CUpgradeDlg::m_previewText;
    using CUpgradeDlg::m_progress;
    using CUpgradeDlg::m_returnedIdText;
    using CUpgradeDlg::m_sequencer;
    using CUpgradeDlg::m_uniqueIdText;
    using CUpgradeDlg::m_portNotices;
    using CUpgradeDlg::EnableConnect;
    using CUpgradeDlg::EnableDownload;
    using CUpgradeDlg::ParseResponse;
    using CUpgradeDlg::PressPortButton;
    using CUpgradeDlg::PushTexts;
    using CUpgradeDlg::SetText;
    using CUpgradeDlg::ShowConnectText;
    using CUpgradeDlg::ShowLinkLamp;
    using CUpgradeDlg::ShowMessage;
    using CUpgradeDlg::ShowNotice;
    using CUpgradeDlg::ShowStatus;
    using CUpgradeDlg::SaveTexts;
    using CUpgradeDlg::ShowTexts;

    QWidget* Control(int id) const { return m_form.Widget(id); }
    template <class W>
    W* Get(int id) const {
        return m_form.Get<W>(id);
    }
    bool Enabled(int id) const { return Control(id)->isEnabled(); }
    // What the control shows, in UTF-8: a caption, an edit's content, a
    // list's entry.
    std::string Shown(int id) const {
        QWidget* w = Control(id);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
        if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText().toStdString();
        if (auto* view = dynamic_cast<plat::qt::PreviewTextView*>(w)) return Utf8(view->Lines().Whole());
        return {};
    }
    // Whether the lamp shows the icon `iconId`.
    bool LampShows(int id, int iconId) const {
        const auto* lamp = Get<QLabel>(id);
        return lamp && lamp->pixmap().toImage() == plat::qt::IconPixmap(::res::FindIcon(iconId)).toImage();
    }
    int ListCount(int id) const { return Get<QComboBox>(id)->count(); }
    std::string ListText(int id, int index) const { return Utf8(plat::qt::EntryText(*Get<QComboBox>(id), index)); }
    int ListSelection(int id) const { return Get<QComboBox>(id)->currentIndex(); }
    // Chooses an entry as the user does: the list's own choice signal.
    void ChooseListItem(int id, int index) {
        QComboBox* list = Get<QComboBox>(id);
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    void Click(int id) { Get<QPushButton>(id)->click(); }
    bool Ended() const { return !isVisible(); }
};

struct BoxRecord {
    std::string text;
    std::string caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool yesNo = false;
    bool noIsDefault = false;
    const QWidget* owner = nullptr;
};

struct ChooserRecord {
    std::string title;
    QStringList filters;
    QString selectedFilter;
    QString directory;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
};

// Answers each box with OK, or for a question with what `answer` says (the
// default button unless told otherwise); runs `onBox` first while the box
// is open. Fills each chooser with the next paths given to Choose(): the
// user marks those files and presses Open; none, and it is cancelled.
class ModalWatch {
public:
    ModalWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start(kModalPollMs);
    }

    std::function<void(const BoxRecord&)> onBox;
    std::function<QMessageBox::StandardButton(const BoxRecord&)> answer;

    void Choose(std::vector<std::string> paths) { m_paths.push_back(std::move(paths)); }
    const std::vector<BoxRecord>& Boxes() const { return m_boxes; }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const BoxRecord& b : m_boxes) texts.push_back(b.text);
        return texts;
    }
    const std::vector<ChooserRecord>& Choosers() const { return m_choosers; }
    void Clear() {
        m_boxes.clear();
        m_choosers.clear();
    }

private:
    void Look() {
        if (m_looking) return;
        m_looking = true;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->objectName() == plat::qt::kMessageBoxObjectName && box != m_answered)
                AnswerBox(*box);
            else if (auto* chooser = qobject_cast<QFileDialog*>(w);
                     chooser && chooser->objectName() == plat::qt::kFileChooserObjectName && chooser != m_chosen)
                AnswerChooser(*chooser);
        }
        m_looking = false;
    }

    void AnswerBox(QMessageBox& box) {
        m_answered = &box;
        BoxRecord r{box.text().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString(),
                    box.windowTitle().toStdString(),
                    box.icon(),
                    box.button(QMessageBox::Yes) != nullptr,
                    box.defaultButton() == box.button(QMessageBox::No),
                    box.parentWidget()};
        m_boxes.push_back(r);
        if (onBox) onBox(r);
        if (!r.yesNo) return box.button(QMessageBox::Ok)->click();
        const QMessageBox::StandardButton chosen =
            answer ? answer(r) : (r.noIsDefault ? QMessageBox::No : QMessageBox::Yes);
        box.button(chosen)->click();
    }

    // Marks the files in their folder by typing their names, and presses Open.
    void AnswerChooser(QFileDialog& chooser) {
        m_chosen = &chooser;
        m_choosers.push_back({chooser.windowTitle().toStdString(), chooser.nameFilters(), chooser.selectedNameFilter(),
                              chooser.directory().absolutePath(), chooser.fileMode()});
        std::vector<std::string> paths;
        if (!m_paths.empty()) {
            paths = std::move(m_paths.front());
            m_paths.pop_front();
        }
        auto* name = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = chooser.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (paths.empty() || name == nullptr || open == nullptr) return chooser.reject();
        const QFileInfo first(QString::fromStdString(paths.front()));
        chooser.setDirectory(first.absolutePath());
        // A file of another type is shown once all files are.
        if (!first.fileName().endsWith(QStringLiteral(".bin"))) chooser.selectNameFilter(chooser.nameFilters().back());
        QString typed;
        for (const std::string& p : paths) {
            const QString file = QFileInfo(QString::fromStdString(p)).fileName();
            typed += paths.size() == 1 ? file : QLatin1Char('"') + file + QStringLiteral("\" ");
        }
        name->setText(typed.trimmed());
        open->click();
        if (!chooser.isVisible()) return;
        // The chooser has not listed the folder yet, or lists no such file
        // (a FIFO, a device): files that exist are taken as marked, anything
        // else cancels it.
        for (const std::string& p : paths)
            if (!QFileInfo::exists(QString::fromStdString(p))) return chooser.reject();
        chooser.selectFile(typed.trimmed());
        static_cast<QDialog&>(chooser).done(QDialog::Accepted);
    }

    QTimer m_timer;
    bool m_looking = false;
    QPointer<QMessageBox> m_answered;
    QPointer<QFileDialog> m_chosen;
    std::deque<std::vector<std::string>> m_paths;
    std::vector<BoxRecord> m_boxes;
    std::vector<ChooserRecord> m_choosers;
};

// Runs the event loop until `done` holds or `ms` pass; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(kModalPollMs);
    }
    return true;
}

// The computer has one port, COM1, whose fake device the test plays.
class MainWindow : public ::testing::Test {
protected:
    MainWindow() {
        theApp.SetModulePath("/usr/bin/quelb-upgrade");
        ports.AddSerialLine("COM1");
        g_lineSettings = CLineSettings{};
    }

    // Makes the window and shows it.
    TestableDlg& Open() {
        dlg = std::make_unique<TestableDlg>();
        dlg->show();
        static_cast<void>(QTest::qWaitForWindowExposed(dlg.get()));
        return *dlg;
    }

    PortTree ports;
    TempDir& tree = ports.tree;
    std::string& links = ports.links;
    FakeDeviceScope device;
    ModalWatch modals;
    std::unique_ptr<TestableDlg> dlg;
};

}  // namespace quelb::testing
