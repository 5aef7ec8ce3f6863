<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>Texts</name>
    <message>
        <source>Tavorn K to N  File Converter</source>
        <translation>Tavorn K a N  Convertitore di file</translation>
    </message>
    <message>
        <source>Select Source </source>
        <translation>Scegli origine </translation>
    </message>
    <message>
        <source>Source File View</source>
        <translation>File di origine</translation>
    </message>
    <message>
        <source>Source Location:</source>
        <translation>Origine:</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Converti</translation>
    </message>
    <message>
        <source>Destination Location:</source>
        <translation>Destinazione:</translation>
    </message>
    <message>
        <source>--- Conversion Complete ---</source>
        <translation>--- Conversione finita ---</translation>
    </message>
    <message>
        <source>Music Files Converted</source>
        <translation>File musicali convertiti</translation>
    </message>
    <message>
        <source>Preset Files Converted</source>
        <translation>File preset convertiti</translation>
    </message>
    <message>
        <source> Select Destination</source>
        <translation> Scegli uscita</translation>
    </message>
    <message>
        <source>Destination File View</source>
        <translation>File in uscita</translation>
    </message>
    <message>
        <source>Source Not Selected</source>
        <translation>Origine non selezionata</translation>
    </message>
    <message>
        <source>Destination Not Selected</source>
        <translation>Destinazione non selezionata</translation>
    </message>
    <message>
        <source>Converting ...</source>
        <translation>Conversione ...</translation>
    </message>
    <message>
        <source>&amp;About K2N...</source>
        <translation>&amp;Informazioni su K2N...</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>%1
mounted at %2</source>
        <translation>%1
montato su %2</translation>
    </message>
    <message>
        <source>The conversion stopped: %1.</source>
        <translation>La conversione si è interrotta: %1.</translation>
    </message>
    <message>
        <source>no destination name can be made from a file name</source>
        <translation>da un nome di file non si può ricavare un nome di destinazione</translation>
    </message>
    <message>
        <source>unexpected error</source>
        <translation>errore imprevisto</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>cannot open</source>
        <translation>impossibile aprire</translation>
    </message>
    <message>
        <source>read error</source>
        <translation>errore di lettura</translation>
    </message>
    <message>
        <source>write error</source>
        <translation>errore di scrittura</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disco pieno</translation>
    </message>
    <message>
        <source>cannot write to the medium</source>
        <translation>impossibile scrivere sul supporto</translation>
    </message>
    <message>
        <source>cannot name</source>
        <translation>impossibile assegnare il nome</translation>
    </message>
    <message>
        <source>close error</source>
        <translation>errore di chiusura</translation>
    </message>
    <message>
        <source>cannot remove</source>
        <translation>impossibile rimuovere</translation>
    </message>
    <message>
        <source>cannot list folder</source>
        <translation>impossibile leggere la cartella</translation>
    </message>
    <message>
        <source>cannot create folder</source>
        <translation>impossibile creare la cartella</translation>
    </message>
    <message>
        <source>Could not open Source Preset File</source>
        <translation>Impossibile aprire il file preset di origine</translation>
    </message>
    <message>
        <source>Could not open Destination Preset File</source>
        <translation>Impossibile aprire il file preset di destinazione</translation>
    </message>
    <message>
        <source>Could not open Source Music File</source>
        <translation>Impossibile aprire il file musicale di origine</translation>
    </message>
    <message>
        <source>Could not open Destination Music File</source>
        <translation>Impossibile aprire il file musicale di destinazione</translation>
    </message>
    <message>
        <source>Source Preset File is incomplete</source>
        <translation>Il file preset di origine è incompleto</translation>
    </message>
    <message>
        <source>Source Music File is incomplete</source>
        <translation>Il file musicale di origine è incompleto</translation>
    </message>
    <message>
        <source>About K2N</source>
        <translation>Informazioni su K2N</translation>
    </message>
    <message>
        <source>K2N Conversion Version %1</source>
        <translation>K2N Conversione versione %1</translation>
    </message>
    <message>
        <source>Tavorn Conversion Utility for converting Kseries V2 and V3 Preset and song files to Nseries V4 files</source>
        <translation>Utilità Tavorn per convertire i file preset e brani K V2/V3 in file N V4</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>non è un file regolare</translation>
    </message>
    <message>
        <source>read-only file</source>
        <translation>file di sola lettura</translation>
    </message>
    <message>
        <source>it is the source file</source>
        <translation>è il file di origine</translation>
    </message>
    <message>
        <source>named like a source file; never replaced</source>
        <translation>ha il nome di un file di origine; mai sostituito</translation>
    </message>
    <message>
        <source>changed while it was read</source>
        <translation>modificato durante la lettura</translation>
    </message>
    <message>
        <source>Cannot be written: %1</source>
        <translation>Impossibile scrivere: %1</translation>
    </message>
    <message>
        <source>Converts the preset and song files of K-series organs, format version 2 or 3,
into files of format version 4 for N-series organs.</source>
        <translation>Converte i file preset e brani degli organi della serie K, formato versione 2
o 3, in file di formato versione 4 per gli organi della serie N.</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Verifica</translation>
    </message>
    <message>
        <source>Verifying ...</source>
        <translation>Verifica in corso ...</translation>
    </message>
    <message>
        <source>Files identical: %1
Files different: %2
Files missing: %3</source>
        <translation>File identici: %1
File diversi: %2
File mancanti: %3</translation>
    </message>
    <message>
        <source>%1 differs from byte %2</source>
        <translation>%1 differisce dal byte %2</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 manca</translation>
    </message>
</context>
</TS>
