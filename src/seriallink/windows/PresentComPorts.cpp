// The COM ports present, from the device manager's records (SetupAPI) and the serial port
// map in the registry. The map also holds ports that no device record names as a COM port
// (virtual ports, and those that Wine makes of the host's serial devices).

#include "seriallink/windows/PresentComPorts.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <windows.h>
// After windows.h:
#include <setupapi.h>

namespace quelvar {

namespace {

// GUID_DEVCLASS_PORTS, the device manager's "Ports (COM & LPT)", and
// GUID_DEVINTERFACE_COMPORT, whose header belongs to the driver kit.
constexpr GUID kPortClass{
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID kComPortInterface{
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

std::string Utf8(std::wstring_view text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                          nullptr, nullptr);
    return utf8;
}

// A string that the system stored without any promise of its end: up to its first zero.
std::wstring_view UpToZero(const std::wstring& stored) {
    return std::wstring_view(stored.c_str());
}

struct DeviceSetDeleter {
    void operator()(HDEVINFO set) const { ::SetupDiDestroyDeviceInfoList(set); }
};
using DeviceSet = std::unique_ptr<void, DeviceSetDeleter>;

struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// A text property of a device record (for a list of texts, its first); empty when it has none.
std::wstring DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    std::wstring value(512, L'\0');
    const DWORD bytes = static_cast<DWORD>((value.size() - 2) * sizeof(wchar_t));
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                             reinterpret_cast<BYTE*>(value.data()), bytes, nullptr))
        return {};
    return std::wstring(UpToZero(value));
}

// A text value of a registry key; empty when it has none.
std::wstring TextValue(HKEY key, const wchar_t* name) {
    std::wstring value(256, L'\0');
    DWORD bytes = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                           &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::wstring(UpToZero(value));
}

// The devices of one class or interface that are present, by COM number.
void AddDeviceRecords(const GUID& guid, DWORD flags, std::map<int, PresentComPort>& ports) {
    const DeviceSet set(::SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | flags));
    if (set.get() == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set.get(), i, &device); ++i) {
        const HKEY opened =
            ::SetupDiOpenDevRegKey(set.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (opened == INVALID_HANDLE_VALUE || opened == nullptr)
            continue;
        const RegistryKey key(opened);
        const int number = ComPortNumber(TextValue(key.get(), L"PortName"));
        if (number == 0 || ports.count(number) != 0)
            continue; // a printer port, or a device already listed under its class
        PresentComPort port;
        port.number = number;
        std::wstring name = DeviceProperty(set.get(), device, SPDRP_FRIENDLYNAME);
        if (name.empty())
            name = DeviceProperty(set.get(), device, SPDRP_DEVICEDESC);
        port.name = Utf8(name);
        port.maker = Utf8(DeviceProperty(set.get(), device, SPDRP_MFG));
        port.usb = UsbIdsOf(DeviceProperty(set.get(), device, SPDRP_HARDWAREID));
        ports.emplace(number, std::move(port));
    }
}

// The serial port map: each value names a port's device (\Device\Serial0) and holds its
// COM name.
void AddSerialPortMap(std::map<int, PresentComPort>& ports) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &opened) != ERROR_SUCCESS)
        return;
    const RegistryKey map(opened);
    for (DWORD i = 0;; ++i) {
        wchar_t device[256] = {};
        DWORD deviceLength = 255;
        std::wstring comName(64, L'\0');
        DWORD bytes = static_cast<DWORD>((comName.size() - 1) * sizeof(wchar_t));
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(map.get(), i, device, &deviceLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(comName.data()), &bytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const int number = ComPortNumber(UpToZero(comName));
        if (number != 0 && ports.count(number) == 0)
            ports.emplace(number, PresentComPort{number, Utf8(device), {}, std::nullopt});
    }
}

// Four hexadecimal digits after `key` ("VID_") in `text`.
std::optional<unsigned> HexAfter(std::wstring_view text, std::wstring_view key) {
    std::wstring upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    const std::size_t at = upper.find(key);
    if (at == std::wstring::npos || at + key.size() + 4 > upper.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
        const wchar_t digit = upper[i];
        if (digit >= L'0' && digit <= L'9')
            value = value * 16 + static_cast<unsigned>(digit - L'0');
        else if (digit >= L'A' && digit <= L'F')
            value = value * 16 + static_cast<unsigned>(digit - L'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

} // namespace

int ComPortNumber(std::wstring_view name) {
    if (name.size() < 4 || name.size() > 6 || std::towupper(name[0]) != L'C' ||
        std::towupper(name[1]) != L'O' || std::towupper(name[2]) != L'M')
        return 0;
    int number = 0;
    for (const wchar_t digit : name.substr(3)) {
        if (digit < L'0' || digit > L'9')
            return 0;
        number = number * 10 + (digit - L'0');
    }
    return number;
}

std::optional<UsbIds> UsbIdsOf(std::wstring_view hardwareId) {
    const std::optional<unsigned> vendor = HexAfter(hardwareId, L"VID_");
    const std::optional<unsigned> product = HexAfter(hardwareId, L"PID_");
    if (!vendor || !product)
        return std::nullopt;
    return UsbIds{*vendor, *product};
}

std::vector<PresentComPort> ListPresentComPorts() {
    std::map<int, PresentComPort> ports;
    AddDeviceRecords(kPortClass, 0, ports);
    AddDeviceRecords(kComPortInterface, DIGCF_DEVICEINTERFACE, ports);
    AddSerialPortMap(ports);
    std::vector<PresentComPort> listed;
    listed.reserve(ports.size());
    for (auto& [number, port] : ports)
        listed.push_back(std::move(port));
    return listed;
}

} // namespace quelvar
