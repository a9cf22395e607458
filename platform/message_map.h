// Message maps: a table per window class that names the handler of each
// message or control notification. A class lists its entries once, e.g.
//
//   static const MessageMap<CMyDlg> map{
//       OnBnClicked<&CMyDlg::OnLoad>(IDC_LOAD),
//       OnTimerEntry<&CMyDlg::OnTimer>(),
//   };
//
// and messages without an entry go to the base class's default processing.
// Thread: the user-interface thread.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/types.h"

namespace plat {

class CDC;
class CWnd;

// The record behind WM_CTLCOLOR: which control asks, through which context,
// and the brush the handler returns.
struct CtlColorQuery {
    CDC* dc = nullptr;
    CWnd* control = nullptr;
    UINT kind = CTLCOLOR_STATIC;
    HBRUSH result;
};

class MessageMapBase {
public:
    virtual ~MessageMapBase() = default;
    // Runs the handler of the message when the map has one.
    virtual bool Dispatch(CWnd& target, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT& result) const = 0;
};

template <class T>
class MessageMap final : public MessageMapBase {
public:
    using Thunk = LRESULT (*)(T&, WPARAM, LPARAM);
    struct Entry {
        UINT message;
        UINT id;    // WM_COMMAND: control id
        UINT code;  // WM_COMMAND: notification code
        Thunk thunk;
    };

    MessageMap(std::initializer_list<Entry> entries) : m_entries(entries) {}

    bool Dispatch(CWnd& target, UINT message, WPARAM wParam, LPARAM lParam,
                  LRESULT& result) const override {
        for (const Entry& e : m_entries) {
            if (e.message != message) continue;
            if (message == WM_COMMAND && (LOWORD(wParam) != e.id || HIWORD(wParam) != e.code))
                continue;
            result = e.thunk(static_cast<T&>(target), wParam, lParam);
            return true;
        }
        return false;
    }

private:
    std::vector<Entry> m_entries;
};

namespace detail {
template <auto F>
struct MemberOf;
template <class C, class R, class... A, R (C::*F)(A...)>
struct MemberOf<F> {
    using Class = C;
};
template <auto F>
using ClassOf = typename MemberOf<F>::Class;
}  // namespace detail

// LRESULT F(WPARAM, LPARAM) for any message number.
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnMessage(UINT message) {
    return {message, 0, 0, [](detail::ClassOf<F>& t, WPARAM w, LPARAM l) -> LRESULT {
                return (t.*F)(w, l);
            }};
}

// void F() for a control notification.
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnNotify(UINT id, UINT code) {
    return {WM_COMMAND, id, code, [](detail::ClassOf<F>& t, WPARAM, LPARAM) -> LRESULT {
                (t.*F)();
                return 0;
            }};
}
template <auto F>
auto OnBnClicked(UINT id) { return OnNotify<F>(id, BN_CLICKED); }
template <auto F>
auto OnCbnSelchange(UINT id) { return OnNotify<F>(id, CBN_SELCHANGE); }
template <auto F>
auto OnEnChange(UINT id) { return OnNotify<F>(id, EN_CHANGE); }

// void F(UINT command, LPARAM).
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnSysCommandEntry() {
    return {WM_SYSCOMMAND, 0, 0, [](detail::ClassOf<F>& t, WPARAM w, LPARAM l) -> LRESULT {
                (t.*F)(static_cast<UINT>(w), l);
                return 0;
            }};
}

// void F().
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnVoidMessage(UINT message) {
    return {message, 0, 0, [](detail::ClassOf<F>& t, WPARAM, LPARAM) -> LRESULT {
                (t.*F)();
                return 0;
            }};
}
template <auto F>
auto OnPaintEntry() { return OnVoidMessage<F>(WM_PAINT); }
template <auto F>
auto OnCloseEntry() { return OnVoidMessage<F>(WM_CLOSE); }

// HICON F().
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnQueryDragIconEntry() {
    return {WM_QUERYDRAGICON, 0, 0, [](detail::ClassOf<F>& t, WPARAM, LPARAM) -> LRESULT {
                return reinterpret_cast<LRESULT>((t.*F)());
            }};
}

// void F(UINT_PTR id).
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnTimerEntry() {
    return {WM_TIMER, 0, 0, [](detail::ClassOf<F>& t, WPARAM w, LPARAM) -> LRESULT {
                (t.*F)(static_cast<UINT_PTR>(w));
                return 0;
            }};
}

// HBRUSH F(CDC*, CWnd*, UINT kind).
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnCtlColorEntry() {
    return {WM_CTLCOLOR, 0, 0, [](detail::ClassOf<F>& t, WPARAM, LPARAM l) -> LRESULT {
                auto* q = reinterpret_cast<CtlColorQuery*>(l);
                q->result = (t.*F)(q->dc, q->control, q->kind);
                return 1;
            }};
}

// BOOL F(CDC*).
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnEraseBkgndEntry() {
    return {WM_ERASEBKGND, 0, 0, [](detail::ClassOf<F>& t, WPARAM w, LPARAM) -> LRESULT {
                return (t.*F)(reinterpret_cast<CDC*>(w));
            }};
}

// void F(UINT type, int cx, int cy).
template <auto F>
typename MessageMap<detail::ClassOf<F>>::Entry OnSizeEntry() {
    return {WM_SIZE, 0, 0, [](detail::ClassOf<F>& t, WPARAM w, LPARAM l) -> LRESULT {
                (t.*F)(static_cast<UINT>(w), static_cast<int>(LOWORD(static_cast<std::uintptr_t>(l))),
                       static_cast<int>(HIWORD(static_cast<std::uintptr_t>(l))));
                return 0;
            }};
}

}  // namespace plat
