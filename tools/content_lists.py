"""Fixed lists shared by the art generator, the pipeline and the docs: the picture-card library names
and the costume items (with the prize pool)."""

# Picture-card library: Spanish word in lower-case ASCII (ñ written "ny", accents dropped).
PICTURES = {
    "animales": [
        "vaca", "burro", "ballena", "abeja", "oveja", "pavo", "caballo", "lobo", "gato", "jirafa",
        "gallina", "gusano", "cebra", "caracol", "conejo", "pez", "zorro", "perro", "raton", "rana",
        "tortuga", "loro", "pollo", "oso", "leon", "mono", "pato", "cerdo", "buho", "mariposa",
    ],
    "comida": [
        "huevo", "helado", "uva", "jamon", "naranja", "queso", "zanahoria", "cereza", "pera", "yogur",
        "bombon", "manzana", "platano", "fresa", "limon", "tomate", "sandia", "galleta", "pinya",
    ],
    "cosas": [
        "barco", "bota", "vela", "ventana", "vaso", "violin", "bicicleta", "bufanda", "nube", "avion",
        "globo", "libro", "bombilla", "bandera", "botella", "hoja", "hueso", "gafas", "guitarra",
        "girasol", "jarra", "jabon", "tijeras", "reloj", "gorro", "zapato", "taza", "casa", "coche",
        "cuchara", "lapiz", "corazon", "regalo", "rueda", "arbol", "llave", "lluvia", "silla",
        "estrella", "campana", "lampara", "tambor", "sombrero", "sol", "luna", "flor", "pelota",
        "paraguas", "trompeta", "hielo", "yoyo", "anillo", "olla", "castillo",
    ],
}


def all_pictures():
    return [name for group in PICTURES.values() for name in group]


# Costume items: (id, AvatarPart, from start, display name)
AVATAR_ITEMS = [
    ("item_cuerpo_claro", "Cuerpo", True, "Piel clara"),
    ("item_cuerpo_moreno", "Cuerpo", True, "Piel morena"),
    ("item_cuerpo_oscuro", "Cuerpo", True, "Piel oscura"),
    ("item_cara_sonriente", "Cara", True, "Cara sonriente"),
    ("item_cara_alegre", "Cara", True, "Cara alegre"),
    ("item_pelo_corto_castano", "Pelo", True, "Pelo corto castaño"),
    ("item_pelo_largo_moreno", "Pelo", True, "Melena morena"),
    ("item_pelo_rizado_rubio", "Pelo", True, "Rizos rubios"),
    ("item_traje_camiseta_azul", "Traje", True, "Camiseta azul"),
    ("item_traje_vestido_rojo", "Traje", True, "Vestido rojo"),
    # prizes
    ("item_cara_guinyo", "Cara", False, "Cara traviesa"),
    ("item_cara_sorpresa", "Cara", False, "Cara de sorpresa"),
    ("item_cara_pecas", "Cara", False, "Cara con pecas"),
    ("item_pelo_coletas_pelirrojo", "Pelo", False, "Coletas pelirrojas"),
    ("item_pelo_punk_verde", "Pelo", False, "Cresta verde"),
    ("item_pelo_mono_negro", "Pelo", False, "Moño negro"),
    ("item_barba_pirata", "Barba", False, "Barba de pirata"),
    ("item_bigote_chef", "Barba", False, "Bigote de cocinero"),
    ("item_gafas_redondas", "Gafas", False, "Gafas redondas"),
    ("item_gafas_sol", "Gafas", False, "Gafas de sol"),
    ("item_gafas_estrella", "Gafas", False, "Gafas de estrella"),
    ("item_gorro_pirata", "Gorro", False, "Sombrero de pirata"),
    ("item_gorro_corona", "Gorro", False, "Corona"),
    ("item_gorro_mago", "Gorro", False, "Gorro de mago"),
    ("item_gorro_gorra_roja", "Gorro", False, "Gorra roja"),
    ("item_gorro_vaquero", "Gorro", False, "Sombrero vaquero"),
    ("item_traje_pirata", "Traje", False, "Traje de pirata"),
    ("item_traje_astronauta", "Traje", False, "Traje de astronauta"),
    ("item_traje_superheroe", "Traje", False, "Traje de superhéroe"),
    ("item_traje_futbol", "Traje", False, "Equipación de fútbol"),
    ("item_traje_princesa", "Traje", False, "Vestido de princesa"),
    ("item_traje_chef", "Traje", False, "Traje de cocinero"),
    ("item_extra_perrito", "Extra", False, "Perrito amigo"),
    ("item_extra_varita", "Extra", False, "Varita mágica"),
]


def prize_pool():
    return [item for item in AVATAR_ITEMS if not item[2]]
