lw_core_library(lw_core_serialization SOURCES
    abstract_serializer.cpp abstract_serializer.h
    simple_serializer.cpp simple_serializer.h
    abstract_cryptograph.cpp abstract_cryptograph.h
    fernet_codec.cpp fernet_codec.h
    fernet_cryptograph.cpp fernet_cryptograph.h
    no_cryptograph.cpp no_cryptograph.h
    DEPENDS lw_core_base lw_core_settings
)
