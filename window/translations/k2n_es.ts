<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>Texts</name>
    <message>
        <source>Tavorn K to N  File Converter</source>
        <translation>Tavorn K a N  Convertidor de archivos</translation>
    </message>
    <message>
        <source>Select Source </source>
        <translation>Elegir origen </translation>
    </message>
    <message>
        <source>Source File View</source>
        <translation>Vista de origen</translation>
    </message>
    <message>
        <source>Source Location:</source>
        <translation>Origen:</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Destination Location:</source>
        <translation>Destino:</translation>
    </message>
    <message>
        <source>--- Conversion Complete ---</source>
        <translation>--- Conversión lista ---</translation>
    </message>
    <message>
        <source>Music Files Converted</source>
        <translation>Canciones convertidas</translation>
    </message>
    <message>
        <source>Preset Files Converted</source>
        <translation>Presets convertidos</translation>
    </message>
    <message>
        <source> Select Destination</source>
        <translation> Elegir destino</translation>
    </message>
    <message>
        <source>Destination File View</source>
        <translation>Vista de destino</translation>
    </message>
    <message>
        <source>Source Not Selected</source>
        <translation>Origen no elegido</translation>
    </message>
    <message>
        <source>Destination Not Selected</source>
        <translation>Destino no elegido</translation>
    </message>
    <message>
        <source>Converting ...</source>
        <translation>Convirtiendo ...</translation>
    </message>
    <message>
        <source>&amp;About K2N...</source>
        <translation>&amp;Acerca de K2N...</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Mi carpeta</translation>
    </message>
    <message>
        <source>%1
mounted at %2</source>
        <translation>%1
montado en %2</translation>
    </message>
    <message>
        <source>The conversion stopped: %1.</source>
        <translation>La conversión se detuvo: %1.</translation>
    </message>
    <message>
        <source>no destination name can be made from a file name</source>
        <translation>no se puede formar un nombre de destino a partir de un nombre de archivo</translation>
    </message>
    <message>
        <source>unexpected error</source>
        <translation>error inesperado</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>cannot open</source>
        <translation>no se puede abrir</translation>
    </message>
    <message>
        <source>read error</source>
        <translation>error de lectura</translation>
    </message>
    <message>
        <source>write error</source>
        <translation>error de escritura</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disco lleno</translation>
    </message>
    <message>
        <source>cannot write to the medium</source>
        <translation>no se puede escribir en el soporte</translation>
    </message>
    <message>
        <source>cannot name</source>
        <translation>no se puede asignar el nombre</translation>
    </message>
    <message>
        <source>close error</source>
        <translation>error al cerrar</translation>
    </message>
    <message>
        <source>cannot remove</source>
        <translation>no se puede eliminar</translation>
    </message>
    <message>
        <source>cannot list folder</source>
        <translation>no se puede leer la carpeta</translation>
    </message>
    <message>
        <source>cannot create folder</source>
        <translation>no se puede crear la carpeta</translation>
    </message>
    <message>
        <source>Could not open Source Preset File</source>
        <translation>No se pudo abrir el archivo de preset de origen</translation>
    </message>
    <message>
        <source>Could not open Destination Preset File</source>
        <translation>No se pudo abrir el archivo de preset de destino</translation>
    </message>
    <message>
        <source>Could not open Source Music File</source>
        <translation>No se pudo abrir el archivo de música de origen</translation>
    </message>
    <message>
        <source>Could not open Destination Music File</source>
        <translation>No se pudo abrir el archivo de música de destino</translation>
    </message>
    <message>
        <source>Source Preset File is incomplete</source>
        <translation>El archivo de preset de origen está incompleto</translation>
    </message>
    <message>
        <source>Source Music File is incomplete</source>
        <translation>El archivo de música de origen está incompleto</translation>
    </message>
    <message>
        <source>About K2N</source>
        <translation>Acerca de K2N</translation>
    </message>
    <message>
        <source>K2N Conversion Version %1</source>
        <translation>K2N Conversión versión %1</translation>
    </message>
    <message>
        <source>Tavorn Conversion Utility for converting Kseries V2 and V3 Preset and song files to Nseries V4 files</source>
        <translation>Utilidad Tavorn para convertir archivos de preset y canciones K V2/V3 en archivos N V4</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>no es un archivo normal</translation>
    </message>
    <message>
        <source>read-only file</source>
        <translation>archivo de solo lectura</translation>
    </message>
    <message>
        <source>it is the source file</source>
        <translation>es el archivo de origen</translation>
    </message>
    <message>
        <source>named like a source file; never replaced</source>
        <translation>con nombre de archivo de origen; nunca se reemplaza</translation>
    </message>
    <message>
        <source>changed while it was read</source>
        <translation>cambió mientras se leía</translation>
    </message>
    <message>
        <source>Cannot be written: %1</source>
        <translation>No se puede escribir: %1</translation>
    </message>
    <message>
        <source>Converts the preset and song files of K-series organs, format version 2 or 3,
into files of format version 4 for N-series organs.</source>
        <translation>Convierte los archivos de preset y canciones de los órganos de la serie K,
formato versión 2 o 3, en archivos de formato versión 4 para la serie N.</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Verificar</translation>
    </message>
    <message>
        <source>Verifying ...</source>
        <translation>Verificando ...</translation>
    </message>
    <message>
        <source>Files identical: %1
Files different: %2
Files missing: %3</source>
        <translation>Archivos idénticos: %1
Archivos diferentes: %2
Archivos que faltan: %3</translation>
    </message>
    <message>
        <source>%1 differs from byte %2</source>
        <translation>%1 difiere desde el byte %2</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>Falta %1</translation>
    </message>
</context>
</TS>
