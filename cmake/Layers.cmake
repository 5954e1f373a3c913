# quorvix_layer(TARGET): TARGET is one layer of the engine. A static library
# links only the objects that something asks for, so a call from one layer
# into a layer above it could pass unseen: each layer is also linked whole
# into an executable of its own, beside the layers below it and nothing else.
function(quorvix_layer target)
    quorvix_warnings(${target})
    add_executable(${target}_alone ${PROJECT_SOURCE_DIR}/cmake/LayerAlone.cpp)
    target_link_libraries(${target}_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()
