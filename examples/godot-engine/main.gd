extends Node

# The arrow keys are the throttle. Held, up opens it: the RPM asked for climbs
# towards the top of the bank, on load. Let go (or down) and it shuts: the
# engine falls back to the bottom of the bank, coasting, off load. The node
# eases both as an engine follows them.

# How fast the held key raises the RPM asked for; the engine itself revs at
# the node's own rate towards it.
const THROTTLE_OPENING_RPM_PER_SECOND = 2500.0

onready var engine = $Engine
onready var label = $Label
var lowest_rpm = 0.0
var highest_rpm = 0.0


func _ready():
	var rpms = engine.get_rpm_range()
	if rpms.empty():
		label.text = "No bank at " + engine.bank + ": export one with growlsmith-cli bank ... --for godot"
		return
	lowest_rpm = rpms[0]
	highest_rpm = rpms[1]
	engine.rpm = lowest_rpm
	engine.load = 0.0
	engine.playing = true


func _process(delta):
	if not engine.playing:
		return
	if Input.is_action_pressed("ui_up") and not Input.is_action_pressed("ui_down"):
		engine.rpm = min(highest_rpm, max(engine.rpm, engine.get_engine_rpm()) + THROTTLE_OPENING_RPM_PER_SECOND * delta)
		engine.load = 1.0
	else:
		engine.rpm = lowest_rpm
		engine.load = 0.0
	label.text = "%d rpm, load %.2f\nHold the up arrow to rev the engine." % [engine.get_engine_rpm(), engine.get_engine_load()]
