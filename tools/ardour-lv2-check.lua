-- Torva's LV2 in Ardour 7, headless (ardour7-lua on the dummy audio backend), as a user
-- meets it: inserted by URI into a new session, Drive set and automated, oversampling
-- switched on (Ardour delays the track by the reported latency), the session saved and
-- reopened, and a session saved with Torva 1.1.0 opened. Checks the Drive that
-- Ardour shows (its control and the plug-in's port) and the Drive that the plug-in itself
-- saves in its state (so the one it plays). Run by tools/ardour-lv2-check.sh.

local scratch = assert (os.getenv ("TORVA_ARDOUR_SCRATCH"), "TORVA_ARDOUR_SCRATCH is not set")

-- Each part runs in a process of its own, with one session: Ardour 7.3's dummy backend
-- can hang while it stops its threads to switch to another session.
local part = assert (os.getenv ("TORVA_ARDOUR_PART"), "TORVA_ARDOUR_PART is not set")
local stereoUri = "https://veskaudio.com/plugins/torva"
local monoUri = "https://veskaudio.com/plugins/torva#mono"
local failures = 0

local function check (what, actual, expected)
	local ok = math.abs (actual - expected) < 1e-6
	print (string.format ("%s  %-62s %.9g (expected %.9g)", ok and "ok  " or "FAIL", what, actual, expected))
	if not ok then failures = failures + 1 end
end

-- The Drive that the plug-in saves: JUCE's base-64 text of the settings envelope, in the
-- newest state folder Ardour wrote for this processor.
local function savedDrive (sessionFolder, proc)
	local id = proc:to_stateful ():id ():to_s ()
	local list = io.popen ("ls -d '" .. sessionFolder .. "/plugins/" .. id .. "'/state* | sort -V | tail -1")
	local folder = list:read ("*l")
	list:close ()
	if not folder then return -1 end
	local file = io.open (folder .. "/state.ttl")
	if not file then return -1 end
	local turtle = file:read ("*a")
	file:close ()
	local text = turtle:match ('torva:StateString> "%d+%.([^"]*)"')
	if not text then return -1 end

	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local bytes, accumulator, bits = {}, 0, 0
	for i = 1, #text do
		accumulator = accumulator | ((alphabet:find (text:sub (i, i), 1, true) - 1) << bits)
		bits = bits + 6
		while bits >= 8 do
			bytes[#bytes + 1] = string.char (accumulator & 0xff)
			accumulator, bits = accumulator >> 8, bits - 8
		end
	end
	local drive = table.concat (bytes):match ('Drive="([^"]+)"')
	return drive and tonumber (drive) or -1
end

local function portControl (proc, port)
	return proc:to_insert ():to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
end

local driveControl = portControl

-- What Ardour shows: the control in its generic editor and mixer strip, and the value
-- it hands the plug-in's port.
local function checkShown (what, proc, port, expected)
	check (what .. ": control", driveControl (proc, port):get_value (), expected)
	check (what .. ": port", ARDOUR.LuaAPI.get_processor_param (proc, 0, true), expected)
end

local function roll (seconds)
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (200000)
end

local function torvaOf (trackName)
	local proc = Session:route_by_name (trackName):nth_plugin (0)
	assert (not proc:isnil (), "no plug-in on " .. trackName)
	return proc
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if part == "new-session" then

-- A new session: Torva inserted by URI on a stereo and a mono track.
local folder = scratch .. "/new-session"
assert (create_session (folder, "torva", 48000), "cannot create a session")

for _, t in ipairs ({ { "Stereo", 2, stereoUri }, { "Mono", 1, monoUri } }) do
	local track = Session:new_audio_track (t[2], t[2], nil, 1, t[1], ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true):front ()
	local proc = ARDOUR.LuaAPI.new_plugin (Session, t[3], ARDOUR.PluginType.LV2, "")
	assert (not proc:isnil (), t[3] .. " not found")
	assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert " .. t[3])
end

local stereo, mono = torvaOf ("Stereo"), torvaOf ("Mono")
checkShown ("stereo, right after insert", stereo, 4, 0.2)
checkShown ("mono, right after insert", mono, 2, 0.2)

ARDOUR.LuaAPI.set_processor_param (mono, 0, 0.35)
checkShown ("mono, set to 0.35", mono, 2, 0.35)

-- Automation: a lane at 0.8, played.
local automation = driveControl (stereo, 4)
automation:alist ():add (Temporal.timepos_t (0), 0.8, false, true)
automation:alist ():add (Temporal.timepos_t (48000 * 600), 0.8, false, true)
automation:set_automation_state (ARDOUR.AutoState.Play)
roll (1)
checkShown ("stereo, automated to 0.8", stereo, 4, 0.8)

-- Oversampling at 4x (port 5 of the stereo plug-in): Ardour hears of the latency from the
-- latency port and delays the track by it; back to Off, and on again for the session.
local stereoTrack = Session:route_by_name ("Stereo")
check ("stereo, track latency with oversampling off", stereoTrack:signal_latency (), 0)
portControl (stereo, 5):set_value (4, PBD.GroupControlDisposition.NoGroup)
ARDOUR.LuaAPI.usleep (300000)
local latencyAtFour = stereoTrack:signal_latency ()
print (string.format ("      stereo, track latency at 4x: %d samples", latencyAtFour))
if latencyAtFour <= 0 then
	check ("stereo, track latency at 4x is above 0", latencyAtFour, 1)
end
portControl (stereo, 5):set_value (1, PBD.GroupControlDisposition.NoGroup)
ARDOUR.LuaAPI.usleep (300000)
check ("stereo, track latency with oversampling off again", stereoTrack:signal_latency (), 0)
portControl (stereo, 5):set_value (4, PBD.GroupControlDisposition.NoGroup)
ARDOUR.LuaAPI.usleep (300000)

Session:save_state ("", false, false, false, false, false)
check ("stereo, Drive in the plug-in's saved state", savedDrive (folder, stereo), 0.8)
check ("mono, Drive in the plug-in's saved state", savedDrive (folder, mono), 0.35)
close_session ()

elseif part == "reopened" then

-- The same session, reopened.
local folder = scratch .. "/new-session"
assert (load_session (folder, "torva"), "cannot reopen the session")
local stereo, mono = torvaOf ("Stereo"), torvaOf ("Mono")
checkShown ("stereo, reopened", stereo, 4, 0.8)
checkShown ("mono, reopened", mono, 2, 0.35)
check ("stereo, reopened: oversampling", portControl (stereo, 5):get_value (), 4)
local latencyReopened = Session:route_by_name ("Stereo"):signal_latency ()
print (string.format ("      stereo, reopened: track latency %d samples", latencyReopened))
if latencyReopened <= 0 then
	check ("stereo, reopened: track latency is above 0", latencyReopened, 1)
end
check ("mono, reopened: oversampling", portControl (mono, 3):get_value (), 1)
roll (0.5)
Session:save_state ("", false, false, false, false, false)
check ("stereo, saved again after playing", savedDrive (folder, stereo), 0.8)
check ("mono, saved again after playing", savedDrive (folder, mono), 0.35)
close_session ()

elseif part == "session-1.1.0" then

-- A session saved with Torva 1.1.0 at Drive 0.65: its LV2 had no Drive port, so
-- Ardour has no port value to restore and shows the port's default, while the plug-in
-- restores its Drive from the saved state and plays it.
local old = scratch .. "/session-1.1.0"
assert (load_session (old, "torva-1.1.0"), "cannot open the 1.1.0 session")
local guitar = torvaOf ("Guitar")
checkShown ("1.1.0 session: Ardour shows the port's default", guitar, 4, 0.2)
check ("1.1.0 session: oversampling off", portControl (guitar, 5):get_value (), 1)
-- Ardour restores 1.1.0's "enabled" port (1) by its index, 8, now the rendering factor's
-- port, where 1 means "same as playback".
check ("1.1.0 session: when rendering, same as playback", portControl (guitar, 8):get_value (), 1)
check ("1.1.0 session: track latency", Session:route_by_name ("Guitar"):signal_latency (), 0)
roll (0.5)
Session:save_state ("", false, false, false, false, false)
check ("1.1.0 session: Drive in the plug-in's saved state", savedDrive (old, guitar), 0.65)
close_session ()

end

print (failures == 0 and (part .. ": all checks passed.") or (part .. ": " .. failures .. " checks FAILED."))
if failures > 0 then os.exit (1) end
