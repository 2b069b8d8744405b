tool
extends EditorPlugin

# The node is a class of its own already (class_name); registered here too, so
# that it shows under Node in the Create New Node dialog with the plugin on.


func _enter_tree():
	add_custom_type("GrowlsmithEngine", "Node", preload("growlsmith_engine.gd"), null)


func _exit_tree():
	remove_custom_type("GrowlsmithEngine")
