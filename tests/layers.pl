#!/usr/bin/perl
# Keeps every source file in its layer.  From the bottom:
#   devlib/  platform/  base/  wave/  panels/  app/ with res/
# A file may include headers of its own layer and of the layers below it,
# never of a layer above, however the include is spelled: a bare name, a path
# relative to the file, to an include directory or to the source root, an
# absolute path (into this checkout or another); an include whose header it
# cannot read (#include MACRO) fails too.  Below the shell no file names the
# application object, the document or another class of the shell outside
# comments and literals.
# Prints each offending line and fails when there is one.
# Usage: perl tests/layers.pl [source root]   (default: the folder above this one)
#        perl tests/layers.pl --self-test      (the planted cases at the end)
# Only perl-base, which every Debian system has.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Basename qw(dirname);
use File::Path qw(make_path);
use File::Temp qw(tempdir);

my @order = qw(devlib platform base wave panels app);
my %rank = (devlib => 0, platform => 1, base => 2, wave => 3, panels => 4, app => 5, res => 5);
# The include directories each layer's build gives its own files.
my %incdirs = (devlib => ['devlib', 'devlib/src'], platform => ['platform'], base => ['base'],
               wave => ['wave'], panels => ['panels'], app => ['app', 'res']);

my ($root, %shell, $names_re);
our @all_sources;

# A path with "." and ".." taken out, without asking the file system.
sub tidy {
    my ($p) = @_;
    my @out;
    for my $c (split m{/+}, $p) {
        next if $c eq '' || $c eq '.';
        if ($c eq '..') { pop @out; next; }
        push @out, $c;
    }
    return '/' . join('/', @out);
}

sub canonical {
    my ($p) = @_;
    if (-e $p) {
        my $a = abs_path($p);
        return $a if defined $a;
    }
    return tidy($p);
}

# The layer a path lies in: by where it is in this tree, else (a path into
# another checkout, or one that does not exist) by the last of its folders
# named after a layer.
sub layer_of_path {
    my ($p) = @_;
    if (index($p, "$root/") == 0) {
        my ($top) = substr($p, length($root) + 1) =~ m{^([^/]+)};
        return $top if defined $rank{$top};
        return '';
    }
    my @dirs = split m{/+}, $p;
    pop @dirs;
    my $found = '';
    for my $c (@dirs) { $found = $c if defined $rank{$c}; }
    return $found;
}

# The layer of the header an include names, as the compiler of the including
# file would find it, or as any layer's include directory or the source root
# would.  Empty for a header outside the project (Qt, the C++ library).
sub header_layer {
    my ($file, $inc) = @_;
    return layer_of_path(canonical($inc)) if $inc =~ m{^/};
    my $near = "$root/" . dirname($file) . "/$inc";
    return layer_of_path(canonical($near)) if -e $near;
    for my $l (@order) {
        for my $d ('.', @{$incdirs{$l}}) {
            my $cand = "$root/$d/$inc";
            return layer_of_path(canonical($cand)) if -e $cand;
        }
    }
    # Found nowhere the build looks: a path that names a layer by its folders,
    # else the lowest layer holding a header of that name.
    my $by_folders = $inc =~ m{/} ? layer_of_path(tidy($inc)) : '';
    return $by_folders if $by_folders ne '';
    my $lowest = '';
    for my $p (@all_sources) {
        next unless $p eq $inc || substr($p, -length($inc) - 1) eq "/$inc";
        my ($top) = $p =~ m{^([^/]+)};
        $lowest = $top if $lowest eq '' || $rank{$top} < $rank{$lowest};
    }
    return $lowest;
}

# What the compiler sees of a file, line by line: continued lines joined,
# comments and literals blanked (a header name after #include kept as
# written).  The blanked text keeps the length of the joined one, and each
# offset in it leads back to its line in the file.
sub read_source {
    my ($file) = @_;
    open my $fh, '<', $file or die "layers: $file: $!\n";
    local $/;
    my $src = <$fh> // '';
    $src =~ s/\r\n/\n/g;
    # Join the lines a backslash continues (a blank after the backslash is
    # taken as the compilers take it).
    my ($t, $from, @splices) = ('', 0);
    while ($src =~ /\\[ \t]*\n/g) {
        $t .= substr($src, $from, $-[0] - $from);
        push @splices, [length $t, $-[0], $+[0]];   # joined offset, file start, file end
        $from = $+[0];
    }
    $t .= substr($src, $from);
    my $to_file = sub {    # joined offset -> file offset
        my ($p) = @_;
        $p += $_->[2] - $_->[1] for grep { $_->[0] <= $p } @splices;
        return $p;
    };
    my $to_joined = sub {  # file offset (outside a continuation) -> joined offset
        my ($p) = @_;
        my $q = $p;
        $q -= $_->[2] - $_->[1] for grep { $_->[2] <= $p } @splices;
        return $q;
    };
    my $blank = sub { return " " x length $_[0]; };
    my $include_so_far = qr/^\s*(?:#|%:)\s*include(?:_next)?\s*$/;
    my ($o, $line_start) = ('', 0);
    pos($t) = 0;
    while (pos($t) < length $t) {
        my $p = pos($t);
        if ($t =~ /\G[^\/"'<\w.\n]+/gc) {
            $o .= substr($t, $p, pos($t) - $p);
        } elsif ($t =~ /\G\n/gc) {
            $o .= "\n";
            $line_start = length $o;
        } elsif ($t =~ m{\G(?://[^\n]*|/\*.*?(?:\*/|\z))}gcs) {
            $o .= $blank->(substr($t, $p, pos($t) - $p));
        } elsif ($t =~ /\G(?:u8|[uUL])?R"([^ ()\\\t\x0b\f\n]{0,16})\(/gc) {
            # A raw string: continuations inside it are text, so its end is
            # sought in the file as written.
            my $open = pos($t);
            my $close = ')' . $1 . '"';
            my $e = index($src, $close, $to_file->($open - 1) + 1);
            if ($e < 0) { pos($t) = $p; $t =~ /\G\w+/gc; $o .= substr($t, $p, pos($t) - $p); next; }
            pos($t) = $to_joined->($e + length $close);
            $o .= $blank->(substr($t, $p, pos($t) - $p));
        } elsif ((substr($t, $p, 1) eq '"' || substr($t, $p, 1) eq '<')
                 && substr($o, $line_start) =~ $include_so_far && $t =~ /\G(?:"[^"\n]*"|<[^>\n]*>)/gc) {
            $o .= substr($t, $p, pos($t) - $p);
        } elsif ($t =~ /\G(?:u8|[uUL])?(?:"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')/gc) {
            $o .= $blank->(substr($t, $p, pos($t) - $p));
        } elsif ($t =~ /\G(?:\.?\d(?:[eEpP][-+]|'[0-9A-Za-z_]|[\w.])*|[A-Za-z_]\w*)/gc) {
            # A number (its digit separators are no quotes) or a name.
            $o .= substr($t, $p, pos($t) - $p);
        } else {
            # Anything else, an unmatched quote too, stands as code.
            $t =~ /\G./gcs;
            $o .= substr($t, $p, 1);
        }
    }
    my @nl;
    push @nl, $-[0] while $src =~ /\n/g;
    my @text = split /\n/, $src, -1;
    my $line_of = sub {    # joined offset -> line number in the file
        my $f = $to_file->($_[0]);
        my ($lo, $hi) = (0, scalar @nl);
        while ($lo < $hi) { my $m = int(($lo + $hi) / 2); if ($nl[$m] < $f) { $lo = $m + 1 } else { $hi = $m } }
        return $lo + 1;
    };
    return ($o, $line_of, \@text);
}

sub sources_under {
    my ($dir) = @_;
    my @found;
    opendir my $dh, $dir or return ();
    for my $e (sort readdir $dh) {
        next if $e eq '.' || $e eq '..';
        my $p = "$dir/$e";
        if (-d $p && !-l $p) { push @found, sources_under($p); }
        elsif ($e =~ /\.(h|hpp|hh|c|cc|cpp|cxx|inc|ipp)$/) { push @found, $p; }
    }
    return @found;
}

# Takes the tree at $dir as the one to check: its shell's names, its sources.
sub use_tree {
    my ($dir) = @_;
    $root = abs_path($dir);
    chdir $root or die "layers: cannot enter $dir: $!\n";
    # The names of the shell: every class or struct its headers declare at
    # file scope, and the application object.
    %shell = (theApp => 1);
    for my $h (glob('app/*.h'), glob('res/*.h')) {
        open my $fh, '<', $h or die "layers: $h: $!\n";
        while (<$fh>) {
            $shell{$2} = 1 if /^(class|struct)\s+([A-Za-z_]\w*)\s*(?:final)?\s*(?::|\{|$)/;
        }
    }
    my $names = join '|', map { quotemeta } sort keys %shell;
    $names_re = qr/\b($names)\b/;
    @all_sources = map { sources_under($_) } grep { -d } (@order, 'res');
}

# The lines of a file of $layer that reach up a layer, as "file:line: why: line".
sub check_file {
    my ($layer, $file) = @_;
    my ($code, $line_of, $text) = read_source($file);
    my @bad;
    my $report = sub {
        my ($at, $why) = @_;
        my $n = $line_of->($at);
        (my $shown = $text->[$n - 1] // '') =~ s/^\s+|\s+$//g;
        push @bad, "$file:$n: $why: $shown";
    };
    my $start = 0;
    for my $line (split /\n/, $code, -1) {
        if ($line =~ /^(\s*)(?:#|%:)\s*include(?:_next)?\b\s*(.*)/) {
            my ($at, $operand) = ($start + length $1, $2);
            if ($operand =~ /^(?:"([^"]+)"|<([^>]+)>)/) {
                my $inc = $1 // $2;
                my $target = header_layer($file, $inc);
                $report->($at, "$layer/ includes a header of $target/ ($inc)")
                    if $target ne '' && $rank{$target} > $rank{$layer};
            } else {
                $report->($at, "$layer/ includes a header this test cannot read");
            }
        } elsif ($layer ne 'devlib') {
            $report->($start + $-[0], "$layer/ names the shell ($1)") while $line =~ /$names_re/g;
        }
        $start += length($line) + 1;
    }
    return @bad;
}

# Planted cases, each checked alone in a tree of its own: "--- file: the
# lines it must fail at", then its text.
my $planted = <<'PLANTED';
--- wave/Quote.cpp: 1
auto q = QLatin1Char('"') + CZavixDoc::Name() + QLatin1Char('"');
--- wave/Quote2.cpp:
quoted.replace(QLatin1Char('"'), QStringLiteral("\"\" theApp"));
bool q = c == '"' || s == "theApp";
--- wave/Escapes.cpp: 1
char a = '\'', b = '\\'; auto s = "theApp"; theApp.x();
--- wave/Chars.cpp:
int m = 'ab'; auto c = u8'"', d = L'"', e = U'\''; auto s = "CZavixDoc";
--- wave/Digits.cpp: 1
int n = 1'0, m = CZavixDoc::k, o = 2'0;
int p = 0x1'F; auto s = "x'theApp'y";
--- wave/Prefixes.cpp: 1
auto a = L"theApp", b = u8"CZavixDoc\"", c = U"\\"; theApp;
--- wave/Raw.cpp: 4
auto s = R"x(theApp )" CZavixDoc)x";
auto t = u8R"--(
"theApp\
)--",CZavixDoc* d; auto u = LR"(" CZavixDoc)";
auto v = R"(a)\
"theApp)";
--- wave/Continued.cpp: 6
auto s = "one \
theApp \" two";
// a note \
CZavixDoc* d;
/* a
 theApp */ int x; /**/ theApp.y();
--- wave/Macro.cpp: 2
#define APP \
    theApp
--- wave/Next.cpp: 1
#include_next "app/X.h"
--- wave/Macro2.cpp: 2
int a;
#include MACRO
--- wave/Spaced.cpp: 2 3
#   include <QString>
  #  include /* x */ "../app/X.h"
%:include <app/X.h>
--- wave/Split.cpp: 1
#include \
    "X.h"
#inc\
lude "base/B.h"
--- wave/Comment.cpp:
// #include "app/X.h"
auto s = "#include MACRO";
/*
#include "../panels/P.h"
*/
--- wave/Panel.cpp: 1 2
#include "panels/P.h"
#include "/other/checkout/app/X.h"
--- base/Up.cpp: 1
#include "W.h"
#include <B.h>
--- panels/Shell.cpp: 2
#include "W.h"
#include <app/X.h>
PLANTED

sub self_test {
    my $dir = tempdir('layers-XXXXXX', TMPDIR => 1, CLEANUP => 1);
    my $put = sub {
        my ($path, $text) = @_;
        make_path(dirname("$dir/$path"));
        open my $fh, '>', "$dir/$path" or die "layers: $dir/$path: $!\n";
        print $fh $text;
        close $fh or die "layers: $dir/$path: $!\n";
    };
    $put->('app/X.h', "class CZavixDoc {\n};\n");
    $put->($_, '') for qw(panels/P.h wave/W.h base/B.h);
    use_tree($dir);
    my (undef, @cases) = split /^--- (\S+):([ \d]*)\n/m, $planted;
    my $wrong = 0;
    while (my ($file, $want, $text) = splice @cases, 0, 3) {
        $want = join ' ', split ' ', $want;
        $put->($file, $text);
        my ($layer) = $file =~ m{^([^/]+)};
        my @bad = check_file($layer, $file);
        my $got = join ' ', map { /^[^:]+:(\d+):/ } @bad;
        my $ok = $got eq $want;
        printf "%s %s: fails at lines (%s), must at (%s)\n", $ok ? 'ok' : 'WRONG', $file, $got, $want;
        print map { "    $_\n" } @bad unless $ok;
        $wrong++ unless $ok;
        unlink $file;
    }
    chdir '/';
    if ($wrong) {
        print "layers: $wrong planted case(s) read wrongly\n";
        exit 1;
    }
    print "layers: every planted case read as it must be\n";
    exit 0;
}

self_test() if ($ARGV[0] // '') eq '--self-test';
use_tree($ARGV[0] // dirname(abs_path($0)) . '/..');

my $failures = 0;
for my $layer (qw(devlib platform base wave panels)) {
    next unless -d $layer;
    for my $file (sources_under($layer)) {
        for my $bad (check_file($layer, $file)) {
            print "$bad\n";
            $failures++;
        }
    }
}

if ($failures) {
    print "layers: $failures line(s) reach up a layer\n";
    exit 1;
}
print "layers: every include and name stays in its layer\n";
exit 0;
