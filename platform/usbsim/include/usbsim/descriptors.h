#pragma once
// Building blocks for the descriptors and standard requests that the virtual
// devices share.
#include "usbsim/virtual_device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace usbsim {

namespace usb {
constexpr std::uint8_t getStatus = 0x00;
constexpr std::uint8_t getDescriptor = 0x06;
constexpr std::uint8_t deviceDescriptorType = 0x01;
constexpr std::uint8_t configurationDescriptorType = 0x02;
constexpr std::uint8_t stringDescriptorType = 0x03;
constexpr std::uint8_t interfaceDescriptorType = 0x04;
constexpr std::uint8_t endpointDescriptorType = 0x05;
constexpr std::uint16_t langEnglishUS = 0x0409;
} // namespace usb

// An 18-byte device descriptor (USB 2.0, one configuration).
std::vector<std::uint8_t> makeDeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId,
                                               std::uint16_t bcdDevice, std::uint8_t iManufacturer,
                                               std::uint8_t iProduct, std::uint8_t iSerialNumber);

// A string descriptor holding the UTF-16LE form of UTF-8 text, cut to the
// 255-byte limit of bLength. Malformed UTF-8 bytes become U+FFFD.
std::vector<std::uint8_t> makeStringDescriptor(const std::string& utf8);

// String descriptor 0: the language list (English, United States).
std::vector<std::uint8_t> makeLanguageDescriptor();

// A configuration descriptor header; wTotalLength is patched by finishConfiguration.
std::vector<std::uint8_t> beginConfiguration(std::uint8_t numInterfaces);
void finishConfiguration(std::vector<std::uint8_t>& configuration);
void appendInterface(std::vector<std::uint8_t>& out, std::uint8_t number, std::uint8_t alternate,
                     std::uint8_t numEndpoints, std::uint8_t cls, std::uint8_t subClass,
                     std::uint8_t protocol);
void appendEndpoint(std::vector<std::uint8_t>& out, std::uint8_t address, std::uint8_t attributes,
                    std::uint16_t maxPacketSize);

// Copies an answer into the host's data stage, no more than wLength bytes,
// and reports the bytes moved.
std::int32_t answer(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                    const std::vector<std::uint8_t>& bytes);

// What a device tells about itself through GET_DESCRIPTOR: its device
// descriptor, configuration 0, the language list as string 0 and these three
// texts as strings 1, 2 and 3.
struct StandardDescriptors {
    std::vector<std::uint8_t> device;
    std::vector<std::uint8_t> configuration;
    const std::string& manufacturer;
    const std::string& product;
    const std::string& serialNumber;
};

// Answers a standard GET_DESCRIPTOR (bmRequestType 0x80) from those; any
// other request, and a descriptor the device does not have, stalls.
std::int32_t answerGetDescriptor(const Setup& setup, std::uint8_t* data, std::uint32_t& lenDone,
                                 const StandardDescriptors& descriptors);

} // namespace usbsim
