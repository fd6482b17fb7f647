// The SDL2 audio device behind SoundOutput.
#include "host/sound_output.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace quibel {

std::unique_ptr<SdlSoundDevice> SdlSoundDevice::open(SoundOutput& out, int32_t period,
                                                     std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error != nullptr)
            *error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlSoundDevice> device(new SdlSoundDevice());
    device->out_ = &out;
    if (!device->device_open(period, error)) {
        device.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return device;
}

bool SdlSoundDevice::device_open(int32_t period, std::string* error) {
    SDL_AudioSpec want{};
    want.freq = SOUND_RATE;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = static_cast<Uint16>(period);
    want.callback = &SdlSoundDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts the rate and format to whatever the
    // hardware plays, so the callback always asks for 20 kHz samples.
    device_id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_id_ == 0) {
        if (error != nullptr)
            *error = SDL_GetError();
        return false;
    }
    period_ = period;
    SDL_PauseAudioDevice(device_id_, 0);
    return true;
}

void SdlSoundDevice::device_close() {
    if (device_id_ != 0)
        SDL_CloseAudioDevice(device_id_);
    device_id_ = 0;
}

SdlSoundDevice::~SdlSoundDevice() {
    // open() made the subsystem ready, even if a later reopen failed.
    device_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundDevice::poll(SoundOutput& out) {
    if (device_id_ == 0)
        fallback_.poll(out);
}

void SdlSoundDevice::period_set(SoundOutput& out, int32_t samples) {
    if (samples == period_ && device_id_ != 0)
        return;
    const int32_t old = period_;
    device_close();
    // The old period again when the new one does not open; the steady clock
    // when neither does.
    if (!device_open(samples, nullptr) && !device_open(old, nullptr))
        fallback_.poll(out);
}

void SdlSoundDevice::callback(void* self, std::uint8_t* stream, int len) {
    sound_consume(*static_cast<SdlSoundDevice*>(self)->out_, stream, len);
}

} // namespace quibel
