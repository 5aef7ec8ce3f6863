<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Texts</name>
    <message>
        <source>Tavorn K to N  File Converter</source>
        <translation>Tavorn K zu N  Dateikonverter</translation>
    </message>
    <message>
        <source>Select Source </source>
        <translation>Quelle wählen </translation>
    </message>
    <message>
        <source>Source File View</source>
        <translation>Inhalt Quelle</translation>
    </message>
    <message>
        <source>Source Location:</source>
        <translation>Quellort:</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Destination Location:</source>
        <translation>Zielort:</translation>
    </message>
    <message>
        <source>--- Conversion Complete ---</source>
        <translation>--- Konvertierung fertig ---</translation>
    </message>
    <message>
        <source>Music Files Converted</source>
        <translation>Musikdateien konvertiert</translation>
    </message>
    <message>
        <source>Preset Files Converted</source>
        <translation>Presetdateien konvertiert</translation>
    </message>
    <message>
        <source> Select Destination</source>
        <translation> Ziel wählen</translation>
    </message>
    <message>
        <source>Destination File View</source>
        <translation>Inhalt Ziel</translation>
    </message>
    <message>
        <source>Source Not Selected</source>
        <translation>Keine Quelle gewählt</translation>
    </message>
    <message>
        <source>Destination Not Selected</source>
        <translation>Kein Ziel gewählt</translation>
    </message>
    <message>
        <source>Converting ...</source>
        <translation>Konvertiere ...</translation>
    </message>
    <message>
        <source>&amp;About K2N...</source>
        <translation>Ü&amp;ber K2N...</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Persönlich</translation>
    </message>
    <message>
        <source>%1
mounted at %2</source>
        <translation>%1
eingehängt unter %2</translation>
    </message>
    <message>
        <source>The conversion stopped: %1.</source>
        <translation>Die Konvertierung wurde abgebrochen: %1.</translation>
    </message>
    <message>
        <source>no destination name can be made from a file name</source>
        <translation>aus einem Dateinamen lässt sich kein Zielname bilden</translation>
    </message>
    <message>
        <source>unexpected error</source>
        <translation>unerwarteter Fehler</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>cannot open</source>
        <translation>kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>read error</source>
        <translation>Lesefehler</translation>
    </message>
    <message>
        <source>write error</source>
        <translation>Schreibfehler</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>Datenträger voll</translation>
    </message>
    <message>
        <source>cannot write to the medium</source>
        <translation>Schreiben auf den Datenträger nicht möglich</translation>
    </message>
    <message>
        <source>cannot name</source>
        <translation>Benennen nicht möglich</translation>
    </message>
    <message>
        <source>close error</source>
        <translation>Fehler beim Schließen</translation>
    </message>
    <message>
        <source>cannot remove</source>
        <translation>Entfernen nicht möglich</translation>
    </message>
    <message>
        <source>cannot list folder</source>
        <translation>Ordner kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>cannot create folder</source>
        <translation>Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Could not open Source Preset File</source>
        <translation>Quell-Presetdatei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Could not open Destination Preset File</source>
        <translation>Ziel-Presetdatei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Could not open Source Music File</source>
        <translation>Quell-Musikdatei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Could not open Destination Music File</source>
        <translation>Ziel-Musikdatei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Source Preset File is incomplete</source>
        <translation>Quell-Presetdatei ist unvollständig</translation>
    </message>
    <message>
        <source>Source Music File is incomplete</source>
        <translation>Quell-Musikdatei ist unvollständig</translation>
    </message>
    <message>
        <source>About K2N</source>
        <translation>Über K2N</translation>
    </message>
    <message>
        <source>K2N Conversion Version %1</source>
        <translation>K2N-Konvertierung Version %1</translation>
    </message>
    <message>
        <source>Tavorn Conversion Utility for converting Kseries V2 and V3 Preset and song files to Nseries V4 files</source>
        <translation>Tavorn-Konverter für Preset- und Songdateien der K-Serie V2/V3 in Dateien der N-Serie V4</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>read-only file</source>
        <translation>schreibgeschützte Datei</translation>
    </message>
    <message>
        <source>it is the source file</source>
        <translation>es ist die Quelldatei</translation>
    </message>
    <message>
        <source>named like a source file; never replaced</source>
        <translation>wie eine Quelldatei benannt; wird nie ersetzt</translation>
    </message>
    <message>
        <source>changed while it was read</source>
        <translation>beim Lesen verändert</translation>
    </message>
    <message>
        <source>Cannot be written: %1</source>
        <translation>Nicht beschreibbar: %1</translation>
    </message>
    <message>
        <source>Converts the preset and song files of K-series organs, format version 2 or 3,
into files of format version 4 for N-series organs.</source>
        <translation>Konvertiert die Preset- und Songdateien der Orgeln der K-Serie, Formatversion 2
oder 3, in Dateien der Formatversion 4 für die Orgeln der N-Serie.</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Prüfen</translation>
    </message>
    <message>
        <source>Verifying ...</source>
        <translation>Prüfe ...</translation>
    </message>
    <message>
        <source>Files identical: %1
Files different: %2
Files missing: %3</source>
        <translation>Identische Dateien: %1
Abweichende Dateien: %2
Fehlende Dateien: %3</translation>
    </message>
    <message>
        <source>%1 differs from byte %2</source>
        <translation>%1 weicht ab Byte %2 ab</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 fehlt</translation>
    </message>
</context>
</TS>
