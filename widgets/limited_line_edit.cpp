/*
 * Ties the input limit to Qt's validation: the validator hands the candidate text back to the
 * edit's own Takes.
 */
#include "widgets/limited_line_edit.h"

#include <QValidator>

#include <functional>

namespace plat::qt {
namespace {

class InputValidator final : public QValidator {
public:
    InputValidator(QObject* parent, std::function<bool(const QString&)> takes)
        : QValidator(parent), m_takes(std::move(takes)) {}

    // There is no Intermediate answer, because QLineEdit would let such text in.
    State validate(QString& input, int&) const override { return m_takes(input) ? Acceptable : Invalid; }

private:
    std::function<bool(const QString&)> m_takes;
};

}  // namespace

LimitedLineEdit::LimitedLineEdit(QWidget* parent) : QLineEdit(parent) {
    // The edit owns the validator as its parent.
    setValidator(new InputValidator(this, [this](const QString& text) { return Takes(text); }));
}

}  // namespace plat::qt
