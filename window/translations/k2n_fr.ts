<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Texts</name>
    <message>
        <source>Tavorn K to N  File Converter</source>
        <translation>Tavorn K vers N  Convertisseur de fichiers</translation>
    </message>
    <message>
        <source>Select Source </source>
        <translation>Choisir source </translation>
    </message>
    <message>
        <source>Source File View</source>
        <translation>Fichiers source</translation>
    </message>
    <message>
        <source>Source Location:</source>
        <translation>Source :</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Destination Location:</source>
        <translation>Destination :</translation>
    </message>
    <message>
        <source>--- Conversion Complete ---</source>
        <translation>--- Conversion terminée ---</translation>
    </message>
    <message>
        <source>Music Files Converted</source>
        <translation>Fichiers de musique convertis</translation>
    </message>
    <message>
        <source>Preset Files Converted</source>
        <translation>Fichiers preset convertis</translation>
    </message>
    <message>
        <source> Select Destination</source>
        <translation> Choisir la destination</translation>
    </message>
    <message>
        <source>Destination File View</source>
        <translation>Fichiers de destination</translation>
    </message>
    <message>
        <source>Source Not Selected</source>
        <translation>Source non choisie</translation>
    </message>
    <message>
        <source>Destination Not Selected</source>
        <translation>Destination non choisie</translation>
    </message>
    <message>
        <source>Converting ...</source>
        <translation>Conversion ...</translation>
    </message>
    <message>
        <source>&amp;About K2N...</source>
        <translation>À &amp;propos de K2N...</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Mon dossier</translation>
    </message>
    <message>
        <source>%1
mounted at %2</source>
        <translation>%1
monté sur %2</translation>
    </message>
    <message>
        <source>The conversion stopped: %1.</source>
        <translation>La conversion s&apos;est arrêtée : %1.</translation>
    </message>
    <message>
        <source>no destination name can be made from a file name</source>
        <translation>aucun nom de destination ne peut être formé à partir d&apos;un nom de fichier</translation>
    </message>
    <message>
        <source>unexpected error</source>
        <translation>erreur inattendue</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>cannot open</source>
        <translation>ouverture impossible</translation>
    </message>
    <message>
        <source>read error</source>
        <translation>erreur de lecture</translation>
    </message>
    <message>
        <source>write error</source>
        <translation>erreur d&apos;écriture</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disque plein</translation>
    </message>
    <message>
        <source>cannot write to the medium</source>
        <translation>écriture sur le support impossible</translation>
    </message>
    <message>
        <source>cannot name</source>
        <translation>nommage impossible</translation>
    </message>
    <message>
        <source>close error</source>
        <translation>erreur de fermeture</translation>
    </message>
    <message>
        <source>cannot remove</source>
        <translation>suppression impossible</translation>
    </message>
    <message>
        <source>cannot list folder</source>
        <translation>impossible de lire le dossier</translation>
    </message>
    <message>
        <source>cannot create folder</source>
        <translation>impossible de créer le dossier</translation>
    </message>
    <message>
        <source>Could not open Source Preset File</source>
        <translation>Impossible d&apos;ouvrir le fichier preset source</translation>
    </message>
    <message>
        <source>Could not open Destination Preset File</source>
        <translation>Impossible d&apos;ouvrir le fichier preset de destination</translation>
    </message>
    <message>
        <source>Could not open Source Music File</source>
        <translation>Impossible d&apos;ouvrir le fichier de musique source</translation>
    </message>
    <message>
        <source>Could not open Destination Music File</source>
        <translation>Impossible d&apos;ouvrir le fichier de musique de destination</translation>
    </message>
    <message>
        <source>Source Preset File is incomplete</source>
        <translation>Le fichier preset source est incomplet</translation>
    </message>
    <message>
        <source>Source Music File is incomplete</source>
        <translation>Le fichier de musique source est incomplet</translation>
    </message>
    <message>
        <source>About K2N</source>
        <translation>À propos de K2N</translation>
    </message>
    <message>
        <source>K2N Conversion Version %1</source>
        <translation>K2N Conversion version %1</translation>
    </message>
    <message>
        <source>Tavorn Conversion Utility for converting Kseries V2 and V3 Preset and song files to Nseries V4 files</source>
        <translation>Utilitaire Tavorn : convertit les fichiers preset et morceaux K V2/V3 en fichiers N V4</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>read-only file</source>
        <translation>fichier en lecture seule</translation>
    </message>
    <message>
        <source>it is the source file</source>
        <translation>c’est le fichier source</translation>
    </message>
    <message>
        <source>named like a source file; never replaced</source>
        <translation>nommé comme un fichier source ; jamais remplacé</translation>
    </message>
    <message>
        <source>changed while it was read</source>
        <translation>modifié pendant sa lecture</translation>
    </message>
    <message>
        <source>Cannot be written: %1</source>
        <translation>Écriture impossible : %1</translation>
    </message>
    <message>
        <source>Converts the preset and song files of K-series organs, format version 2 or 3,
into files of format version 4 for N-series organs.</source>
        <translation>Convertit les fichiers preset et morceaux des orgues de la série K, format
version 2 ou 3, en fichiers de format version 4 pour les orgues de la série N.</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Vérifier</translation>
    </message>
    <message>
        <source>Verifying ...</source>
        <translation>Vérification ...</translation>
    </message>
    <message>
        <source>Files identical: %1
Files different: %2
Files missing: %3</source>
        <translation>Fichiers identiques : %1
Fichiers différents : %2
Fichiers manquants : %3</translation>
    </message>
    <message>
        <source>%1 differs from byte %2</source>
        <translation>%1 diffère à partir de l'octet %2</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 est manquant</translation>
    </message>
</context>
</TS>
