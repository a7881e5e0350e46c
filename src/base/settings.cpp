// The program's adjustable values with their defaults, and their configuration keys.
#include "base/settings.h"

#include <cstring>

namespace base {

Settings settings;

namespace {

// Plain numbers keep 16 bits as a signed value, as the configuration numbers do.
int word(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

}  // namespace

const SettingKey* find_setting_key(int key) {
    for (const SettingKey& entry : SETTING_KEYS)
        if (entry.key == key) return &entry;
    return nullptr;
}

int setting_value(const SettingKey& entry) {
    if (entry.scheme_entry >= 0) return settings.colour_scheme[entry.scheme_entry];
    if (entry.byte_field != nullptr) return settings.*entry.byte_field;
    if (entry.number_field != nullptr) return settings.*entry.number_field;
    return 0;
}

bool apply_setting(int key, int value, const char* text) {
    const SettingKey* entry = find_setting_key(key);
    if (entry == nullptr) return false;
    switch (entry->store) {
    case Store::foreground: settings.*entry->byte_field = static_cast<std::uint8_t>(value & 0x0F); break;
    case Store::background: settings.*entry->byte_field = static_cast<std::uint8_t>(value & 0xF0); break;
    case Store::byte: {
        const auto low = static_cast<std::uint8_t>(value & 0xFF);
        if (entry->scheme_entry >= 0)
            settings.colour_scheme[entry->scheme_entry] = low;
        else
            settings.*entry->byte_field = low;
        break;
    }
    case Store::number: settings.*entry->number_field = word(value); break;
    case Store::text: {
        // The name is text; at most 12 characters fit a DOS file name.
        const char* name = text != nullptr ? text : "";
        std::size_t length = std::strlen(name);
        if (length > 12) length = 12;
        std::memcpy(settings.companion_name, name, length);
        settings.companion_name[length] = '\0';
        break;
    }
    }
    return true;
}

void reset_settings() { settings = Settings{}; }

}  // namespace base
