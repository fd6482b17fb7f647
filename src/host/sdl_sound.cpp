// The SDL2 audio device behind SoundOutput.
#include "host/sound_output.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace quibel {

// Each failure path returns null, with SDL's reason copied to `error` when the caller passed one.
// The device keeps a plain pointer to `out`, so `out` must outlive it.
std::unique_ptr<SdlSoundDevice> SdlSoundDevice::open(SoundOutput& out, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error != nullptr)
            *error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlSoundDevice> device(new SdlSoundDevice());
    device->out_ = &out;
    SDL_AudioSpec want{};
    want.freq = SOUND_RATE;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = SOUND_BUFFER_SAMPLES;
    want.callback = &SdlSoundDevice::callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware plays.
    device->device_id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->device_id_ == 0) {
        if (error != nullptr)
            *error = SDL_GetError();
        // device_id_ is still 0 here, so the destructor run by reset skips its own shutdown and
        // the call below alone balances SDL_InitSubSystem.
        device.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens a device paused, so fill cannot run before out_ and device_id_ are set.
    SDL_PauseAudioDevice(device->device_id_, 0);
    return device;
}

SdlSoundDevice::~SdlSoundDevice() {
    if (device_id_ != 0) {
        SDL_CloseAudioDevice(device_id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlSoundDevice::queue(SoundOutput& out, int index) {
    (void)index; // buffers are played in ring order
    // fill changes queued_ on SDL's audio thread under this same lock.
    std::lock_guard guard(out.lock);
    ++queued_;
}

void SdlSoundDevice::callback(void* self, std::uint8_t* stream, int len) {
    static_cast<SdlSoundDevice*>(self)->fill(stream, len);
}

void SdlSoundDevice::fill(std::uint8_t* stream, int len) {
    SoundOutput& out = *out_;
    std::lock_guard guard(out.lock);
    // One byte is one sample in 8-bit mono. A request may end in the middle of a buffer;
    // play_offset_ carries the place over to the next call.
    for (int i = 0; i < len; ++i) {
        if (queued_ == 0) {
            // Ran dry: hold the last level rather than click to zero.
            stream[i] = last_sample_;
            continue;
        }
        last_sample_ =
            out.buffers[static_cast<size_t>(play_buffer_ * SOUND_BUFFER_SAMPLES + play_offset_)];
        stream[i] = last_sample_;
        if (++play_offset_ == SOUND_BUFFER_SAMPLES) {
            play_offset_ = 0;
            play_buffer_ = (play_buffer_ + 1) % SOUND_BUFFER_COUNT;
            --queued_;
            // sound_on_buffer_done would lock the mutex already held here, so the count is raised
            // directly.
            out.free_buffers.fetch_add(1); // the buffer-done notice, under the lock
        }
    }
}

} // namespace quibel
