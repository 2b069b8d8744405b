tool
extends Node
class_name GrowlsmithEngine

# Plays a Growlsmith bank, STEM.bank.json and its loops, as growlsmith-cli
# preview and the Bank window's throttle play it: every loop running from the
# start in its own phase, the two loops of a layer around the RPM heard,
# crossfaded at equal power on log RPM, each pitched by RPM / the RPM its cycle
# stands for, the on- and off-load layers blended by the load, and the RPM and
# the load eased as an engine would follow them. Each rule and constant is
# named in docs/bank-playback.md; the C++ renderer's constants are the same,
# and a test compares them.

# Emitted after every update with the time since the loops started and the
# RPM and load the loops were just set to.
signal moved(seconds, engine_rpm, engine_load)

# The bank, res://.../STEM.bank.json, its loops beside it (exported with
# `growlsmith-cli bank --for godot`, so that they wrap seamlessly).
export(String, FILE, "*.bank.json") var bank = "" setget set_bank
# Where the engine is asked to go; it follows at the rates below.
export(float, 1, 20000) var rpm = 1000.0
# `load`, 0 off-load (coasting) to 1 on-load (pulling), for a matched bank, is
# a property of _get and _set: GDScript 3 takes the name for its load().
var _target_load = 1.0
export(bool) var playing = false setget set_playing
export(float, -80, 24) var volume_db = 0.0
# Holds the crossfade at the power it promises, as the preview does: loops of
# one engine in step add up louder than that, or cancel.
export(bool) var hold_equal_power = true

# The throttle's easing, ThrottleSmoother's in ThrottleSmoothing.h.
const REVVING_RPM_PER_SECOND = 6000.0
const FALLING_RPM_PER_SECOND = 3000.0
const RPM_SMOOTHING_SECONDS = 0.03
const LOAD_SMOOTHING_SECONDS = 0.025
# A one-pole this close to its target is on it (ThrottleSmoothing.h).
const SETTLED_RPM = 0.01
const SETTLED_LOAD = 1.0e-4

# A loop plays at the RPM its cycles stand for when that differs from the
# bank's RPM by rounding alone, at most this much (BankPreviewing.h).
const CYCLE_RPM_ROUNDING_REACH = 0.01
const SECONDS_PER_MINUTE = 60.0
const TURNS_PER_FOUR_STROKE_CYCLE = 2.0

# The equal-power hold (BankRenderer.h): the mix brought to the power each
# voice's own power at its gain sums to, by at most this much either way.
const LARGEST_CORRECTION_DB = 3.0
# Godot 3 mixes in buffers of this many frames (AudioServer's, at any mix
# rate), each player's volume ramping across a buffer to what was set before
# it. A setting is heard over the buffer it ramps in and the next it holds
# through, so the hold measures the frames of both: the preview's 10 ms, on
# its 256-frame blocks, would be a fraction of what it governs here.
const MIX_BUFFER_FRAMES = 1024
const HOLD_MIX_BUFFERS = 2
# Every this many frames of the coming window is read for the hold's measure.
const HOLD_FRAME_STRIDE = 2
const PCM_16_FULL_SCALE = 32768.0

# What a loop not heard is set to: Godot's own floor for a silent player. It
# still plays, so that its phase runs on with its neighbours'.
const SILENT_DB = -80.0

# [on-load layer, off-load layer] of a matched bank, or [the only layer]; each
# an array of voices in rising RPM: {rpm, cycle_rpm, player}.
var _layers = []
var _started = false
var _seconds = 0.0
var _ramped_rpm = 0.0
var _engine_rpm = 0.0
var _engine_load = 1.0
var _correction_db = 0.0


func set_bank(path):
	bank = path
	if is_inside_tree() and not Engine.editor_hint:
		_open_bank()


func set_playing(play):
	playing = play
	if not is_inside_tree() or Engine.editor_hint:
		return
	if playing:
		_start()
	else:
		_stop()


func _get_property_list():
	return [{"name": "load", "type": TYPE_REAL, "hint": PROPERTY_HINT_RANGE, "hint_string": "0,1", "usage": PROPERTY_USAGE_DEFAULT}]


func _get(property):
	return _target_load if property == "load" else null


func _set(property, value):
	if property != "load":
		return false
	_target_load = clamp(float(value), 0.0, 1.0)
	return true


# Where the engine is now, as the loops play it (after the easing).
func get_engine_rpm():
	return _engine_rpm


func get_engine_load():
	return _engine_load


# The lowest and the highest RPM of the bank's loops, or [] without a bank.
func get_rpm_range():
	if _layers.empty():
		return []
	var layer = _layers[0]
	return [layer[0].rpm, layer[layer.size() - 1].rpm]


func _ready():
	if Engine.editor_hint:
		return
	_open_bank()
	if playing:
		_start()


func _process(delta):
	if not _started:
		return
	_seconds += delta
	_follow_throttle(delta)
	_apply()


#-------------------------------------------------------------------------------
# The bank

func _open_bank():
	_stop()
	for layer in _layers:
		for voice in layer:
			voice.player.queue_free()
	_layers = []
	if bank == "":
		return
	var file = File.new()
	if file.open(bank, File.READ) != OK:
		push_error("GrowlsmithEngine: cannot open the bank " + bank)
		return
	var parsed = JSON.parse(file.get_as_text())
	file.close()
	if parsed.error != OK or typeof(parsed.result) != TYPE_DICTIONARY or not parsed.result.has("loops"):
		push_error("GrowlsmithEngine: " + bank + " is not a bank")
		return
	var settings = parsed.result.get("settings", {})
	var cylinders = int(settings.get("cylinders", 0))
	var strokes = int(settings.get("strokes", 0))
	if cylinders < 1 or strokes < 1:
		push_error("GrowlsmithEngine: " + bank + " gives no engine (cylinders, strokes)")
		return
	var matched = false
	for entry in parsed.result.loops:
		if entry.get("load", "") != "":
			matched = true
	var names = ["on", "off"] if matched else [""]
	for name in names:
		var layer = _layer_of(parsed.result.loops, name, cylinders, strokes)
		if layer.empty():
			_layers = []
			return
		_layers.append(layer)


# The loops of one load, in rising RPM, each with a player of its own.
func _layer_of(entries, load_name, cylinders, strokes):
	var layer = []
	for entry in entries:
		if entry.get("load", "") != load_name:
			continue
		var voice = _voice_of(entry, cylinders, strokes)
		if voice.empty():
			return []
		layer.append(voice)
	layer.sort_custom(self, "_is_slower")
	return layer


func _is_slower(a, b):
	return a.rpm < b.rpm


func _voice_of(entry, cylinders, strokes):
	var path = bank.get_base_dir().plus_file(str(entry.get("file", "")))
	var stream = ResourceLoader.load(path)
	if not stream is AudioStreamSample:
		push_error("GrowlsmithEngine: cannot load the loop " + path)
		return {}
	var frames = int(entry.get("numSamples", 0))
	if stream.loop_mode == AudioStreamSample.LOOP_DISABLED or stream.loop_end - stream.loop_begin != frames:
		push_warning("GrowlsmithEngine: " + path + " does not loop as Godot needs; export the bank with --for godot")
	var player = AudioStreamPlayer.new()
	player.stream = stream
	player.volume_db = SILENT_DB
	add_child(player)
	var loop_rpm = float(entry.rpm)
	var voice = {"rpm": loop_rpm, "cycle_rpm": _cycle_rpm_of(entry, loop_rpm, cylinders, strokes), "player": player, "gain": 0.0}
	# What the hold reads of the loop: its 16-bit frames, where the mixer plays.
	voice.readable = stream.format == AudioStreamSample.FORMAT_16_BITS and stream.loop_end > stream.loop_begin
	voice.data = stream.data
	voice.channels = 2 if stream.stereo else 1
	voice.rate = float(stream.mix_rate)
	voice.loop_begin = stream.loop_begin
	voice.loop_end = stream.loop_end
	if not voice.readable:
		push_warning("GrowlsmithEngine: " + path + " is not 16-bit PCM (its import's compression); the crossfades are not held at their power")
	return voice


# The RPM a loop's cycle length stands for exactly, when it differs from the
# bank's RPM by rounding the cycle to whole samples; the bank's RPM otherwise.
func _cycle_rpm_of(entry, loop_rpm, cylinders, strokes):
	var cycles = int(entry.get("cycles", 0))
	if cycles <= 0:
		return loop_rpm
	var cycle_length = float(entry.numSamples) / cycles
	var turns_per_firing = (strokes / TURNS_PER_FOUR_STROKE_CYCLE) / cylinders
	var cycle_rpm = SECONDS_PER_MINUTE * float(entry.sampleRate) / cycle_length * turns_per_firing
	return cycle_rpm if abs(cycle_rpm / loop_rpm - 1.0) <= CYCLE_RPM_ROUNDING_REACH else loop_rpm


#-------------------------------------------------------------------------------
# Playing

# Every loop from its first frame in one mix, so that all of them move through
# their cycles together from here on.
func _start():
	if _layers.empty() or _started:
		return
	_ramped_rpm = rpm
	_engine_rpm = rpm
	_engine_load = _target_load
	_seconds = 0.0
	_apply()
	AudioServer.lock()
	for layer in _layers:
		for voice in layer:
			voice.player.play(0.0)
	AudioServer.unlock()
	_started = true


func _stop():
	for layer in _layers:
		for voice in layer:
			voice.player.stop()
	_started = false


# The rate-limited ramp towards the asked RPM, then a one-pole on it; the load
# through a one-pole of its own.
func _follow_throttle(seconds):
	if rpm > _ramped_rpm:
		_ramped_rpm = min(rpm, _ramped_rpm + REVVING_RPM_PER_SECOND * seconds)
	else:
		_ramped_rpm = max(rpm, _ramped_rpm - FALLING_RPM_PER_SECOND * seconds)
	_engine_rpm = _smooth_towards(_engine_rpm, _ramped_rpm, seconds, RPM_SMOOTHING_SECONDS, SETTLED_RPM)
	_engine_load = _smooth_towards(_engine_load, _target_load, seconds, LOAD_SMOOTHING_SECONDS, SETTLED_LOAD)


func _smooth_towards(value, target, seconds, time_constant, settled):
	var next = value + (target - value) * (1.0 - exp(-seconds / time_constant))
	return target if abs(target - next) < settled else next


# Every player's pitch and volume for where the engine is now.
func _apply():
	var heard = []
	for l in range(_layers.size()):
		var layer = _layers[l]
		var layer_gain = _layer_gain(l)
		var place = _place_in_layer(layer, _engine_rpm)
		var lower = place[0]
		var gains = _crossfade_gains(place[1])
		for v in range(layer.size()):
			var voice = layer[v]
			voice.gain = 0.0
			if v == lower:
				voice.gain = layer_gain * gains[0]
			elif v == lower + 1:
				voice.gain = layer_gain * gains[1]
			if voice.gain > 0.0:
				heard.append(voice)
	_correction_db = _power_correction_db(heard) if hold_equal_power else 0.0
	# Every player set between two mixes: the mix that plays them hears the
	# crossfade whole.
	AudioServer.lock()
	for layer in _layers:
		for voice in layer:
			voice.player.pitch_scale = _engine_rpm / voice.cycle_rpm
			voice.player.volume_db = volume_db + _correction_db + linear2db(voice.gain) if voice.gain > 0.0 else SILENT_DB
	AudioServer.unlock()
	emit_signal("moved", _seconds, _engine_rpm, _engine_load)


# How far the voices heard, over the buffers the mixer plays next, are from
# the power the law promises: each voice's own power at its gain, summed,
# against the power of their sum. Loops of one engine move through their
# cycles in step, so the frames each plays next are where its player is.
func _power_correction_db(heard):
	if heard.size() < 2:
		return 0.0
	for voice in heard:
		if not voice.readable:
			return 0.0
	var mix_rate = AudioServer.get_mix_rate()
	var frames = HOLD_MIX_BUFFERS * MIX_BUFFER_FRAMES
	var positions = []
	var steps = []
	for voice in heard:
		positions.append(voice.player.get_playback_position() * voice.rate)
		steps.append(_engine_rpm / voice.cycle_rpm * voice.rate / mix_rate * HOLD_FRAME_STRIDE)
	var promised = 0.0
	var mixed = 0.0
	for i in range(0, frames, HOLD_FRAME_STRIDE):
		var sum = 0.0
		for v in range(heard.size()):
			var voice = heard[v]
			var played = voice.gain * _frame_of(voice, positions[v])
			positions[v] += steps[v]
			sum += played
			promised += played * played
		mixed += sum * sum
	if mixed <= 0.0:
		return 0.0
	return clamp(10.0 * log(promised / mixed) / log(10.0), -LARGEST_CORRECTION_DB, LARGEST_CORRECTION_DB)


# The first channel of the loop's frame at `position`, wrapped into the loop.
static func _frame_of(voice, position):
	var frame = int(position)
	if frame >= voice.loop_end:
		frame = voice.loop_begin + (frame - voice.loop_begin) % (voice.loop_end - voice.loop_begin)
	var at = frame * voice.channels * 2
	var value = voice.data[at] | (voice.data[at + 1] << 8)
	return (value - 65536 if value >= 32768 else value) / PCM_16_FULL_SCALE


# How much of a layer is heard at the load: the on-load layer (the first) as
# it rises, the off-load one as it falls.
func _layer_gain(index):
	if _layers.size() == 1:
		return 1.0
	var gains = _crossfade_gains(_engine_load)
	return gains[1] if index == 0 else gains[0]


# The loop at or below the RPM (0 below the lowest, the highest above it) and
# how far towards the next one the RPM lies, on log RPM.
static func _place_in_layer(layer, at_rpm):
	if layer.size() < 2 or at_rpm <= layer[0].rpm:
		return [0, 0.0]
	if at_rpm >= layer[layer.size() - 1].rpm:
		return [layer.size() - 1, 0.0]
	var upper = 1
	while layer[upper].rpm <= at_rpm:
		upper += 1
	return [upper - 1, _position_between(at_rpm, layer[upper - 1].rpm, layer[upper].rpm)]


static func _position_between(at_rpm, low, high):
	return clamp(log(at_rpm / low) / log(high / low), 0.0, 1.0)


# Equal power: the lower and the upper loop's gains at a position.
static func _crossfade_gains(position):
	var angle = position * PI / 2.0
	return [cos(angle), sin(angle)]
