// The X server's number for an atom name, for the program's filter of window-system messages.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::ui {

// XCB_ATOM_NONE when the server does not answer. onlyIfExists: no new atom is made for a name the
// server does not know.
inline xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists = false) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace platform::ui
