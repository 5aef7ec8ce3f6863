<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>Texts</name>
    <message>
        <source>Tavorn K to N  File Converter</source>
        <translation>Tavorn K naar N  Bestandsconversie</translation>
    </message>
    <message>
        <source>Select Source </source>
        <translation>Bron kiezen </translation>
    </message>
    <message>
        <source>Source File View</source>
        <translation>Inhoud bron</translation>
    </message>
    <message>
        <source>Source Location:</source>
        <translation>Bronlocatie:</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Converteren</translation>
    </message>
    <message>
        <source>Destination Location:</source>
        <translation>Doellocatie:</translation>
    </message>
    <message>
        <source>--- Conversion Complete ---</source>
        <translation>--- Conversie voltooid ---</translation>
    </message>
    <message>
        <source>Music Files Converted</source>
        <translation>Muziekbestanden omgezet</translation>
    </message>
    <message>
        <source>Preset Files Converted</source>
        <translation>Presetbestanden omgezet</translation>
    </message>
    <message>
        <source> Select Destination</source>
        <translation> Doel kiezen</translation>
    </message>
    <message>
        <source>Destination File View</source>
        <translation>Inhoud doel</translation>
    </message>
    <message>
        <source>Source Not Selected</source>
        <translation>Geen bron gekozen</translation>
    </message>
    <message>
        <source>Destination Not Selected</source>
        <translation>Geen doel gekozen</translation>
    </message>
    <message>
        <source>Converting ...</source>
        <translation>Omzetten ...</translation>
    </message>
    <message>
        <source>&amp;About K2N...</source>
        <translation>&amp;Over K2N...</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Mijn map</translation>
    </message>
    <message>
        <source>%1
mounted at %2</source>
        <translation>%1
gekoppeld aan %2</translation>
    </message>
    <message>
        <source>The conversion stopped: %1.</source>
        <translation>De conversie is gestopt: %1.</translation>
    </message>
    <message>
        <source>no destination name can be made from a file name</source>
        <translation>uit een bestandsnaam kan geen doelnaam worden gevormd</translation>
    </message>
    <message>
        <source>unexpected error</source>
        <translation>onverwachte fout</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>cannot open</source>
        <translation>kan niet openen</translation>
    </message>
    <message>
        <source>read error</source>
        <translation>leesfout</translation>
    </message>
    <message>
        <source>write error</source>
        <translation>schrijffout</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>schijf vol</translation>
    </message>
    <message>
        <source>cannot write to the medium</source>
        <translation>kan niet naar het medium schrijven</translation>
    </message>
    <message>
        <source>cannot name</source>
        <translation>kan geen naam geven</translation>
    </message>
    <message>
        <source>close error</source>
        <translation>fout bij sluiten</translation>
    </message>
    <message>
        <source>cannot remove</source>
        <translation>kan niet verwijderen</translation>
    </message>
    <message>
        <source>cannot list folder</source>
        <translation>kan map niet lezen</translation>
    </message>
    <message>
        <source>cannot create folder</source>
        <translation>kan map niet aanmaken</translation>
    </message>
    <message>
        <source>Could not open Source Preset File</source>
        <translation>Kan bronpresetbestand niet openen</translation>
    </message>
    <message>
        <source>Could not open Destination Preset File</source>
        <translation>Kan doelpresetbestand niet openen</translation>
    </message>
    <message>
        <source>Could not open Source Music File</source>
        <translation>Kan bronmuziekbestand niet openen</translation>
    </message>
    <message>
        <source>Could not open Destination Music File</source>
        <translation>Kan doelmuziekbestand niet openen</translation>
    </message>
    <message>
        <source>Source Preset File is incomplete</source>
        <translation>Bronpresetbestand is onvolledig</translation>
    </message>
    <message>
        <source>Source Music File is incomplete</source>
        <translation>Bronmuziekbestand is onvolledig</translation>
    </message>
    <message>
        <source>About K2N</source>
        <translation>Over K2N</translation>
    </message>
    <message>
        <source>K2N Conversion Version %1</source>
        <translation>K2N Conversie versie %1</translation>
    </message>
    <message>
        <source>Tavorn Conversion Utility for converting Kseries V2 and V3 Preset and song files to Nseries V4 files</source>
        <translation>Tavorn-conversieprogramma voor preset- en songbestanden van K V2/V3 naar N V4</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>geen gewoon bestand</translation>
    </message>
    <message>
        <source>read-only file</source>
        <translation>alleen-lezen bestand</translation>
    </message>
    <message>
        <source>it is the source file</source>
        <translation>het is het bronbestand</translation>
    </message>
    <message>
        <source>named like a source file; never replaced</source>
        <translation>genoemd als een bronbestand; wordt nooit vervangen</translation>
    </message>
    <message>
        <source>changed while it was read</source>
        <translation>gewijzigd tijdens het lezen</translation>
    </message>
    <message>
        <source>Cannot be written: %1</source>
        <translation>Niet beschrijfbaar: %1</translation>
    </message>
    <message>
        <source>Converts the preset and song files of K-series organs, format version 2 or 3,
into files of format version 4 for N-series organs.</source>
        <translation>Converteert de preset- en songbestanden van orgels uit de K-serie, formaatversie
2 of 3, naar bestanden in formaatversie 4 voor orgels uit de N-serie.</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Controleren</translation>
    </message>
    <message>
        <source>Verifying ...</source>
        <translation>Controleren ...</translation>
    </message>
    <message>
        <source>Files identical: %1
Files different: %2
Files missing: %3</source>
        <translation>Identieke bestanden: %1
Afwijkende bestanden: %2
Ontbrekende bestanden: %3</translation>
    </message>
    <message>
        <source>%1 differs from byte %2</source>
        <translation>%1 wijkt af vanaf byte %2</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 ontbreekt</translation>
    </message>
</context>
</TS>
