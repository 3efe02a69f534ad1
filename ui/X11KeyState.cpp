/*
 * Asks the X server whether a key is held down at this moment. IsDown turns the keysym into
 * keycodes through KeycodesOf, keeps them for the next call and tests their bits in the server's
 * key map. Builds without XCB get the second set of definitions, which have no answer to give, so
 * a changed signature must be changed in both.
 */
#include "X11KeyState.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

#if defined(TAVRIO_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

std::unique_ptr<CX11KeyState> CX11KeyState::ForApplication()
{
    // Null on any other platform plugin, such as Wayland or offscreen; callers must expect no
    // object.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return nullptr;
    return std::make_unique<CX11KeyState>(x11->connection());
}

CX11KeyState::CX11KeyState(xcb_connection_t* connection) : m_connection(connection) {}

std::vector<uint8_t> CX11KeyState::KeycodesOf(uint32_t keysym) const
{
    std::vector<uint8_t> codes;
    if (m_connection == nullptr || xcb_connection_has_error(m_connection))
        return codes;
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const uint8_t first = setup->min_keycode;
    // Fits in a byte: X keycodes run from 8 to 255, so there are at most 248.
    const int count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, first, static_cast<uint8_t>(count)), nullptr);
    if (reply == nullptr)
        return codes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    const int perCode = reply->keysyms_per_keycode;
    for (int i = 0; perCode > 0 && i < length; ++i) {
        // The table holds perCode keysyms for each keycode in turn. With first 8 and perCode 7,
        // entry 15 belongs to keycode 8 + 2 = 10. A keysym may appear several times for one code,
        // which is listed once.
        const auto code = static_cast<uint8_t>(first + i / perCode);
        if (syms[i] == keysym && std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    }
    // XCB allocates replies with malloc and leaves them to the caller; the setup data belongs to
    // the connection and is not freed.
    std::free(reply);
    return codes;
}

std::optional<bool> CX11KeyState::IsDown(uint32_t keysym)
{
    // Only the last keysym's codes are kept. An empty list is looked up again on each call.
    if (keysym != m_keysym || m_keycodes.empty()) {
        m_keysym = keysym;
        m_keycodes = KeycodesOf(keysym);
    }
    // No value means that the state is unknown, which is not the same as a key that is up. A null
    // connection ends here too, before the query below.
    if (m_keycodes.empty())
        return std::nullopt;
    xcb_query_keymap_reply_t* reply =
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
    if (reply == nullptr)
        return std::nullopt;
    bool down = false;
    // The map has one bit per keycode: code 50 is bit 2 of byte 6. Any one of the codes being down
    // is enough.
    for (uint8_t code : m_keycodes)
        down = down || (reply->keys[code / 8] & (1u << (code % 8))) != 0;
    std::free(reply);
    return down;
}

#else

std::unique_ptr<CX11KeyState> CX11KeyState::ForApplication()
{
    return nullptr;
}

CX11KeyState::CX11KeyState(xcb_connection_t* connection) : m_connection(connection) {}

std::vector<uint8_t> CX11KeyState::KeycodesOf(uint32_t) const
{
    return {};
}

std::optional<bool> CX11KeyState::IsDown(uint32_t)
{
    return std::nullopt;
}

#endif
