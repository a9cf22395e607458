// The multi-line edit: a QPlainTextEdit without line wrap that refuses
// typed, pasted, dropped or composed text that the edit's limit or code
// page 936 does not take. Line ends count as CR LF, as the system keeps
// them. Text set by the program is not checked.
// Thread: the user-interface thread.
#pragma once

#include <QPlainTextEdit>

#include "platform/qt/edit_acceptance.h"

namespace plat::qt {

class LimitedPlainTextEdit final : public QPlainTextEdit, public InputLimited {
public:
    explicit LimitedPlainTextEdit(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Whether the text with the selection replaced by `inserted` is taken.
    bool TakesInsertion(const QString& inserted) const;
};

}  // namespace plat::qt
