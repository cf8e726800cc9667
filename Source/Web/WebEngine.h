#pragma once

// The engine as the browser's audio worklet drives it, through a small C interface that
// WebAssembly exports: made once with its buffers when the node is made, then one call per
// render quantum, which allocates nothing. The worklet copies each quantum's input and its
// Drive values into the engine's buffers, calls torva_process, and copies the output back.
//
// Drive comes with every quantum, as the AudioParam gives it: one value for the whole
// quantum or one for each sample. The curve reads it sample by sample and the level
// compensation takes the quantum's first value, as the plug-in does with a host's block.
//
// Settings are set by their row in the settings table (torva::settings::all) and their
// value: a list's choice value, the bypass's 0 or 1. Drive's row sets the value that
// quanta without Drive values of their own play.

#include <cstdint>

extern "C"
{
    struct TorvaWebEngine;

    /** A new engine for 1 or 2 channels and quanta of up to maxBlock samples, or null for
        anything else.
    */
    TorvaWebEngine* torva_create (double sampleRate, int channels, int maxBlock);
    void torva_destroy (TorvaWebEngine* engine);

    /** 1 when the row and value are on offer (and now set), 0 otherwise. */
    int torva_set_setting (TorvaWebEngine* engine, int row, double value);

    /** Whether the engine renders offline, as a host tells a plug-in (an OfflineAudioContext):
        the rendering factor of the settings, where one is chosen, then applies.
    */
    void torva_set_rendering_offline (TorvaWebEngine* engine, int offline);

    /** The buffer of a channel: the quantum's input before torva_process, its output after. */
    float* torva_channel (TorvaWebEngine* engine, int channel);

    /** The buffer of the quantum's Drive values (maxBlock of them). */
    float* torva_drive_values (TorvaWebEngine* engine);

    /** Processes numSamples samples of every channel in place. driveCount is 0 (Drive's
        setting for every sample), 1 (the first Drive value for every sample) or numSamples.
    */
    void torva_process (TorvaWebEngine* engine, int numSamples, int driveCount);

    /** The latency of the settings in use, in samples. */
    int torva_latency (const TorvaWebEngine* engine);

    /** The latency of an oversampling factor and filters (their choice values), and how long
        their response to an impulse lasts, in samples: what an offline render puts before the
        input and takes out after it.
    */
    int torva_latency_for (int factor, int filters);
    int torva_tail_for (int factor, int filters);
}
