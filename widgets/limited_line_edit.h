// The single-line edit: a QLineEdit whose validator refuses any input that
// the edit's limit or code page 936 does not take. Text set by the program
// is not checked.
// Thread: the user-interface thread.
#pragma once

#include <QLineEdit>

#include "widgets/edit_acceptance.h"

namespace plat::qt {

class LimitedLineEdit final : public QLineEdit, public InputLimited {
public:
    explicit LimitedLineEdit(QWidget* parent);
};

}  // namespace plat::qt
