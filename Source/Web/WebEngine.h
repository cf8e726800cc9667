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
// value: a list's choice value, the bypass's 0 or 1, a continuous setting's number in its
// unit. Drive's row sets the value that quanta without Drive values of their own play.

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

    /** The value of a row: a continuous setting's number (Drive's setting), the bypass's 0 or
        1, a list's choice value (0 for a row that does not exist).
    */
    double torva_get_setting (const TorvaWebEngine* engine, int row);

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

    /** The plug-in's saved state (State/SettingsEnvelope.h) of this Drive and the engine's settings,
        at torva_state_data; its length in bytes.
    */
    int torva_save_state (TorvaWebEngine* engine, float drive);
    const unsigned char* torva_state_data (const TorvaWebEngine* engine);

    /** A buffer for size bytes of a state to restore, or null for a size below 0. */
    unsigned char* torva_state_buffer (TorvaWebEngine* engine, int size);

    /** Restores the size bytes in the state buffer as the plug-in restores them: -1 for
        anything but a well-formed state, which changes nothing; otherwise the settings are
        the state's, and 1 tells that it holds a Drive, which torva_restored_drive gives
        (0: Drive stays as it is).
    */
    int torva_restore_state (TorvaWebEngine* engine, int size);
    float torva_restored_drive (const TorvaWebEngine* engine);

    /** The transfer curve at a Drive, as the plug-in plays it without oversampling (and as
        torva-render --plot draws it): the outputs of count input levels, the level
        compensation included. inputs and outputs may be one buffer. Returns the level
        compensation's gain at that Drive.
    */
    float torva_transfer_curve (const float* inputs, float* outputs, int count, float drive);

    /** Drive's value for typed text (length bytes of UTF-8 at text), as the plug-in reads
        it, at value: 1 where the text names one, 0 otherwise (value left as it is).
    */
    int torva_drive_for_text (const char* text, int length, float* value);
}

// The state functions allocate, and WebAssembly's memory may grow then: views of the
// engine's buffers must be taken again after them.
