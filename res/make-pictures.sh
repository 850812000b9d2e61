#!/usr/bin/env bash
# Draws the window's pictures with ImageMagick, pixel-exact and without antialiasing: the button
# pictures key out their magenta background, and a blended edge pixel would stay as a fringe.
# The icon's larger sizes are rendered from Icone.svg with rsvg-convert.
#   res/make-pictures.sh     (re)writes the PNG, BMP and ICO files beside this script
set -euo pipefail
cd "$(dirname "$0")"

M='#FF00FF'        # the background that the buttons draw as transparent
OUTLINE='#000000'
YELLOW='#FFD800'
DARKYELLOW='#B89800'
BLUE='#0050E0'
DARKBLUE='#002C90'

# "Restaurar": a document page, a yellow database cylinder on it, a blue lightning bolt.
convert -size 24x24 "xc:$M" +antialias -strokewidth 1 \
    -fill white -stroke "$OUTLINE" -draw 'polygon 3,1 14,1 19,6 19,22 3,22' \
    -fill '#C0C0C0' -draw 'polygon 14,1 14,6 19,6' \
    -stroke "$DARKYELLOW" -fill "$YELLOW" -draw 'rectangle 5,10 13,19' \
    -draw 'ellipse 9,19 4,2 0,180' -draw 'ellipse 9,10 4,2 0,360' \
    -stroke "$DARKBLUE" -fill "$BLUE" -draw 'polygon 18,7 13,15 17,15 14,23 22,12 18,12 21,7' \
    -type TrueColor PNG24:Restaurar.png

# "Instruções": a blue diamond with a white letter i.
convert -size 24x24 "xc:$M" +antialias -strokewidth 1 \
    -stroke "$DARKBLUE" -fill "$BLUE" -draw 'polygon 12,0 23,11 12,23 0,11' \
    -stroke none -fill white -draw 'rectangle 11,5 12,7' \
    -draw 'rectangle 11,9 12,17' -draw 'rectangle 10,9 10,9' -draw 'rectangle 10,17 13,17' \
    -type TrueColor PNG24:Instrucoes.png

# The same pictures as the Windows program's bitmaps.
convert Restaurar.png -type TrueColor BMP3:Restaurar.bmp
convert Instrucoes.png -type TrueColor BMP3:Instrucoes.bmp

# The program's icon: the database cylinder with the bolt, on a transparent background.
convert -size 32x32 xc:none +antialias -strokewidth 1 \
    -stroke "$DARKYELLOW" -fill "$YELLOW" -draw 'rectangle 4,7 21,26' \
    -draw 'ellipse 12,26 8,4 0,180' -draw 'ellipse 12,7 8,4 0,360' \
    -stroke "$DARKBLUE" -fill "$BLUE" -draw 'polygon 24,8 16,20 22,20 18,31 30,16 24,16 28,8' \
    PNG32:Icone32.png
convert -size 16x16 xc:none +antialias -strokewidth 1 \
    -stroke "$DARKYELLOW" -fill "$YELLOW" -draw 'rectangle 1,3 10,13' \
    -draw 'ellipse 5,13 4,2 0,180' -draw 'ellipse 5,3 4,2 0,360' \
    -stroke "$DARKBLUE" -fill "$BLUE" -draw 'polygon 12,4 8,10 11,10 9,15 15,8 12,8 14,4' \
    PNG32:Icone16.png
# The larger sizes, for the desktop's menus and file managers and the Windows icon: drawn from
# Icone.svg, the same picture as a vector, antialiased as large icons are.
for size in 24 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" Icone.svg -o "Icone$size.png"
done
# The Windows program's icon: 16, 32 and 48 pixels at 16 colours, 24-bit and 32-bit, and 256.
python3 make-icon.py Icone.ico Icone16.png Icone32.png Icone48.png Icone256.png

# The still of the backup window's copy animation: a page on its way between two folders.
convert -size 272x60 xc:none +antialias -strokewidth 1 \
    -stroke "$DARKYELLOW" -fill "$YELLOW" \
    -draw 'polygon 8,14 22,14 26,18 56,18 56,52 8,52' \
    -draw 'polygon 216,14 230,14 234,18 264,18 264,52 216,52' \
    -stroke "$OUTLINE" -fill white -draw 'polygon 120,10 142,10 150,18 150,44 120,44' \
    -fill '#C0C0C0' -draw 'polygon 142,10 142,18 150,18' \
    -stroke '#808080' -draw 'line 125,24 145,24' -draw 'line 125,30 145,30' \
    -draw 'line 125,36 145,36' \
    PNG32:CopiaArquivo.png
