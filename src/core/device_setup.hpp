#pragma once
// The graphics device of the game: its presentation parameters for the video
// mode, creation with its fallbacks, the fixed render states, and the
// keyboard and pad devices of the input service.

#include <memory>

#include "platform/gfx/device.hpp"

// The kinds of device the creation tries in turn. All of them are the one
// OpenGL device here; the reference kind counts as not hardware.
enum class DeviceKind { HalHardware, HalSoftware, Reference };

// Makes a device for the main window. The default makes the OpenGL device;
// tests put in their own (the null device, or one that fails).
using DeviceFactory = std::unique_ptr<platform::Device> (*)(DeviceKind kind, const platform::PresentParams& params);
extern DeviceFactory g_deviceFactory;
std::unique_ptr<platform::Device> createWindowDevice(DeviceKind kind, const platform::PresentParams& params);

// Opens the graphics system and reads the desktop's display mode into the
// supervisor: 0, or -1 when there is no display to draw on.
int openGraphics();

// The presentation parameters of the configured video mode, with their log
// lines, into g_mother.m_presentParams. May clear the asynchronous bit of a
// window on a desktop that is not at 60 Hz, and switch the configuration to
// 16-bit colour for option 0x1.
void setupPresentParams();

// Creates the device with its fallbacks, the default transforms, the
// capability checks and the fixed render states: 0, or 1 when no device
// could be made (the error is logged).
int createDevice();

// The render states every device starts with, set again after each reset.
void setRenderStates();

// Opens the keyboard and pad devices unless option 0x8 is set, and sets the
// flag-word bits of the ones in use.
void setupDirectInput();
void releaseDirectInput();

// The texel size of a render-target texture of the back-buffer format.
int renderTargetBytesPerTexel(platform::Format format);
// Releases (recreate: makes anew) every render-target texture of the loaded
// animation files; a reset loses them.
void releaseAnimRenderTargets();
void recreateAnimRenderTargets();
