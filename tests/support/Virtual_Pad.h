#pragma once
// The description of an SDL virtual joystick that tests plug in as a gamepad.
#include <SDL.h>

#include <cstdint>

inline SDL_VirtualJoystickDesc VirtualPad(const char* name, uint16_t vendor, uint16_t product, int buttons, int axes,
                                          int hats)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = static_cast<uint16_t>(axes);
    desc.nbuttons = static_cast<uint16_t>(buttons);
    desc.nhats = static_cast<uint16_t>(hats);
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = name;
    return desc;
}
