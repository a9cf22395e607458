// TemplateForm: a dialog template's controls as Qt widgets on a window:
// the window's font, fixed size and caption, and one widget per template
// control in template order (the tab order), placed from dialog units,
// with its focus policy, initial state, text, accessible name and the
// labels that name it. A control the caller makes itself (a painted one)
// is placed and named like the others. The form keeps every control's
// text in code page 936 as set, or as the user typed it into an edit.
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "platform/dialog_template.h"
#include "platform/dialog_units.h"
#include "platform/line_text.h"

namespace plat::qt {

// Kinds that take no clicks and no focus of their own: a click on them
// counts as one on the window.
bool IsPassiveKind(ControlKind kind);

class TemplateForm {
public:
    // Makes the widget of a control that the form does not make itself;
    // null: the form's own kind of widget.
    using MakeControl = std::function<QWidget*(const ControlTemplate& control, QWidget* parent)>;

    TemplateForm(QWidget& window, const DialogTemplate& tmpl, const MakeControl& make = {});
    TemplateForm(const TemplateForm&) = delete;
    TemplateForm& operator=(const TemplateForm&) = delete;

    // Null when the template has no control `id`.
    QWidget* Widget(int id) const;
    template <class W>
    W* Get(int id) const {
        return dynamic_cast<W*>(Widget(id));
    }
    const ControlTemplate* Template(int id) const;
    const DialogTemplate& Dialog() const { return m_tmpl; }

    // A control's text: a label's, a button's or a frame's caption, an
    // edit's content. Setting an edit's text does not check its limit.
    void SetText(int id, const CString& text);
    CString Text(int id) const;
    // The read-only view's lines, shared, never copied.
    void SetLines(int id, const CLineText& lines);
    CLineText Lines(int id) const;

    // The template control whose widget `widget` is or is a part of; null
    // for none.
    const ControlTemplate* ControlOf(const QWidget* widget) const;

private:
    struct Control {
        const ControlTemplate* tmpl = nullptr;
        QWidget* widget = nullptr;  // owned by the window
        CString text;
    };

    void MakeControls(const MakeControl& make);
    void SetUpBuddies();
    void LinkNamingLabels();
    void ChainTabOrder();
    void Show(Control& control);
    void Name(Control& control);
    void FollowEdit(Control& control);
    Control* Find(int id);
    const Control* Find(int id) const;

    QWidget& m_window;
    const DialogTemplate& m_tmpl;
    DialogBaseUnits m_base;
    std::vector<Control> m_controls;  // template order; never resized after construction
    bool m_settingText = false;
};

}  // namespace plat::qt
