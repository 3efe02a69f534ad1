#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

// Asks the X server which keys are held at this moment, so that a key
// pressed while another window had the focus counts too. Other platforms
// (Wayland, offscreen) have no such question; ForApplication gives null.
class CX11KeyState {
public:
    // For the application's own X connection; null where it runs elsewhere.
    static std::unique_ptr<CX11KeyState> ForApplication();
    explicit CX11KeyState(xcb_connection_t* connection);

    // Whether a key that gives `keysym` (left Shift: 0xFFE1) is held now;
    // empty when the server cannot say.
    std::optional<bool> IsDown(uint32_t keysym);

    // The key codes that give `keysym` in the server's keyboard mapping.
    std::vector<uint8_t> KeycodesOf(uint32_t keysym) const;

private:
    xcb_connection_t* m_connection;
    // The key codes of the last asked keysym; the mapping rarely changes.
    uint32_t m_keysym = 0;
    std::vector<uint8_t> m_keycodes;
};
